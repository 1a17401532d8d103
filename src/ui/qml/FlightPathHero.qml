// A decorative illustration: two flight paths and the brand mark. The paths start left of the view
// and are not clipped.
import QtQuick
import QtQuick.Shapes
import Wren.Ui

Item {
    id: hero
    Accessible.ignored: true

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Theme.hairlineHi
            strokeWidth: 1.2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: -0.35 * hero.width; startY: 0.95 * hero.height
            PathCubic {
                x: 0.62 * hero.width; y: 0.28 * hero.height
                control1X: 0.1 * hero.width; control1Y: 1.05 * hero.height
                control2X: 0.42 * hero.width; control2Y: 0.15 * hero.height
            }
        }
        ShapePath {
            strokeColor: Theme.hairline
            strokeWidth: 1
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: -0.35 * hero.width; startY: 0.72 * hero.height
            PathCubic {
                x: 0.55 * hero.width; y: 0.42 * hero.height
                control1X: 0.05 * hero.width; control1Y: 0.85 * hero.height
                control2X: 0.38 * hero.width; control2Y: 0.30 * hero.height
            }
        }
    }
    BrandMark {
        width: 0.34 * hero.height
        height: width
        x: 0.68 * hero.width - width / 2
        y: 0.26 * hero.height - height / 2
        color: Theme.mint
    }
}
