// A symbol on a small rounded tile at the leading end of a row. It grows with the text size up to a
// 46-point tile and a 24-point symbol.
import QtQuick
import Wren.Ui

Rectangle {
    property string icon

    readonly property real side: Math.min(32 * WrenFont.scale, 46)

    width: side
    height: side
    radius: Metrics.radiusSm
    color: Theme.surfaceHi
    Accessible.ignored: true

    PhIcon {
        anchors.centerIn: parent
        size: Math.min(15 * WrenFont.scale, 24)
        icon: parent.icon
        color: Theme.textDim
    }
}
