// A small label on the map: one line at its ideal size on a capsule of the page background, with an
// optional suffix in its own colour.
import QtQuick
import Wren.Ui

Rectangle {
    id: chip

    property string text
    property color textColor: Theme.text
    property string suffix: ""
    property color suffixColor: Theme.amber
    property real fontSize: 11
    property real horizontalInset: 6
    property real verticalInset: 2
    /// Opacity of the capsule's fill.
    property real fill: 0.8

    implicitWidth: line.implicitWidth + 2 * horizontalInset
    implicitHeight: line.implicitHeight + 2 * verticalInset
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Qt.alpha(Theme.base, chip.fill)

    Row {
        id: line
        anchors.centerIn: parent
        Text {
            text: chip.text
            textFormat: Text.PlainText
            font: chip.fontSize >= 11 ? WrenFont.semibold(chip.fontSize) : WrenFont.medium(chip.fontSize)
            color: chip.textColor
        }
        Text {
            visible: chip.suffix !== ""
            text: chip.suffix
            textFormat: Text.PlainText
            font: WrenFont.semibold(chip.fontSize)
            color: chip.suffixColor
        }
    }
}
