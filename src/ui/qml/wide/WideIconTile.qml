// A rounded square of side `size` holding one icon at 0.42 of the side: the accent on a faint accent
// tile when `on`, else the secondary text colour on a faint text tile. Corner radius 0.3 of the side.
// Hidden from assistive technology: the row around it says what it is.
import QtQuick
import Wren.Ui

Rectangle {
    id: tile

    property string symbol
    property bool on: false
    property real size: 40
    readonly property real glyphSize: size * 0.42

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: size * 0.3
    color: on ? Qt.alpha(Theme.mint, 0.14) : Qt.alpha(Theme.text, 0.06)
    Accessible.ignored: true

    PhIcon {
        objectName: "tileGlyph"
        anchors.centerIn: parent
        size: tile.glyphSize
        icon: tile.symbol
        color: tile.on ? Theme.mint : Theme.textDim
    }
}
