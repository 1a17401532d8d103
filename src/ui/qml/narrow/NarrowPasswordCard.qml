// The outcome card of the leaked-password check: the icon and the message by outcome (0 found,
// 1 not found, 2 failed); `message` arrives looked up.
import QtQuick
import Wren.Ui

Rectangle {
    id: card

    property int outcome: 2
    property string message

    objectName: "password_result"
    implicitWidth: 320
    implicitHeight: row.implicitHeight + 32
    radius: Metrics.radiusLg
    color: Theme.surface
    Accessible.role: Accessible.StaticText
    Accessible.name: card.message

    Row {
        id: row
        x: 16
        y: 16
        width: card.width - 32
        spacing: 10

        PhIcon {
            icon: card.outcome === 1 ? "checkCircle" : "shield"
            size: 22
            color: card.outcome === 0 ? Theme.rose : card.outcome === 1 ? Theme.mint : Theme.textDim
        }
        Text {
            width: row.width - 32
            text: card.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.bodyMedium
            color: card.outcome === 0 ? Theme.rose : card.outcome === 1 ? Theme.text : Theme.textDim
        }
    }
}
