// A 4-point progress bar. Its accessible value is the whole percentage of `fraction`, unclamped,
// while the drawn fill is clamped to the track.
import QtQuick
import Wren.Ui

Item {
    id: bar

    property real fraction: 0
    property color tint: Theme.mint

    readonly property real shown: isFinite(fraction) ? Math.max(0, Math.min(1, fraction)) : 0
    readonly property int percent: isFinite(fraction) ? Math.trunc(fraction * 100) : 0
    readonly property string percentText: isFinite(fraction) ? Language.l("%1 percent", "%1 percent", percent).arg(percent) : ""

    implicitHeight: 4
    height: 4
    Accessible.role: Accessible.ProgressBar
    Accessible.name: percentText

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Theme.hairline
    }
    Rectangle {
        width: bar.width * bar.shown
        height: parent.height
        radius: 2
        color: bar.tint
        visible: width > 0
    }
}
