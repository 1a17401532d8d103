// The row chevron, pointing the other way in right-to-left layouts.
import QtQuick
import Wren.Ui

PhIcon {
    id: chevron
    size: 16
    icon: "caret"
    color: Theme.textFaint
    // LayoutMirroring.enabled is forced off inside the icon; the layout's direction is read here.
    readonly property bool rightToLeft: parent !== null && parent.LayoutMirroring.enabled
    transform: Scale {
        origin.x: chevron.width / 2
        xScale: chevron.rightToLeft ? -1 : 1
    }
}
