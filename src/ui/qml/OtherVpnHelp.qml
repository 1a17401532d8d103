// The small help card shown beside the connect status when another VPN holds the computer's traffic.
// The reason and the button's label come from the other-VPN watch, already looked up; the card's own
// two lines are looked up here.
import QtQuick
import Wren.Ui

Item {
    id: card

    property string title: Language.l("Another VPN app is on")
    property string why: ""
    property string action: Language.l("Turn it off, then connect again.")
    /// "Open" or "VPN settings", from the watch.
    property string openLabel: ""
    /// Called by the button: opens the other VPN or the VPN settings.
    property var run: null

    width: 260
    implicitWidth: 260
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 14; y: 14
        width: card.width - 28
        spacing: 6

        Text {
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            font: WrenFont.semibold(13)
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: card.why
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: Theme.textDim
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: card.action
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: Theme.textDim
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 4 }
        SmallSolidButton {
            label: card.openLabel
            run: card.run
        }
    }
}
