// The floating control-panel background of a desktop page: the surface in a rounded shape with a
// 1-point hairline inside its edge. The snapshot tool gets the solid 94 % surface; a live window gets
// the translucent surface that stands in for the desktop's material.
import QtQuick
import Wren.Ui

Item {
    id: panel

    property real cornerRadius: Metrics.panelRadius
    default property alias content: holder.data

    readonly property bool snapshot: Metrics.isSnapshot()
    readonly property real surfaceOpacity: snapshot ? 0.94 : 0.82


    Rectangle {
        anchors.fill: parent
        radius: panel.cornerRadius
        color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, panel.surfaceOpacity)
        border.width: 1
        border.color: Theme.hairline
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
