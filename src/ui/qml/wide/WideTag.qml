// A small chip: an optional icon (9 points) and the English `label`, looked up (11 points semibold),
// both in `tint`, on a capsule of `fill`; 8 points of padding left and right, 4 above and below.
import QtQuick
import Wren.Ui

Rectangle {
    id: tag

    property string label
    property string symbol: ""
    property color tint: Theme.textDim
    property color fill: Qt.alpha(Theme.text, 0.07)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: fill

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        PhIcon {
            objectName: "tagSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: tag.symbol.length > 0
            size: 9
            icon: tag.symbol
            color: tag.tint
        }
        Text {
            objectName: "tagText"
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l(tag.label)
            textFormat: Text.PlainText
            font: WrenFont.semibold(11)
            color: tag.tint
        }
    }
}
