// The connection card: the address the service sees, then the live rates with the ping time, or the
// protection warning; its "Details" link opens the details page.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

DashCard {
    id: card

    required property DashboardSideLook side
    signal detailsRequested()

    objectName: "connectionCard"
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 14; y: 14
        width: card.width - 28
        spacing: 6

        Item {
            width: parent.width
            height: details.implicitHeight
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l("Current IP")
                textFormat: Text.PlainText
                font: WrenFont.regular(11)
                color: Theme.textDim
            }
            T.AbstractButton {
                id: details
                objectName: "detailsLink"
                anchors.right: parent.right
                implicitWidth: detailsRow.implicitWidth
                implicitHeight: 22
                Accessible.role: Accessible.Link
                Accessible.name: Language.l("Details")
                onClicked: card.detailsRequested()
                KitToolTip {
                    text: Language.l("Connection details")
                    shown: details.hovered
                }
                background: FocusRing { target: details }
                contentItem: Row {
                    id: detailsRow
                    spacing: 3
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Language.l("Details")
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(12)
                        color: Theme.mint
                    }
                    PhIcon { anchors.verticalCenter: parent.verticalCenter; icon: "caret"; size: 10; color: Theme.mint }
                }
            }
        }
        TextEdit {
            objectName: "cardAddress"
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: card.side.address
            textFormat: TextEdit.PlainText
            font: WrenFont.steadyDigits(WrenFont.semibold(19))
            color: card.side.addressFaint ? Theme.textFaint : Theme.text
        }
        Row {
            objectName: "cardRates"
            visible: card.side.showRates
            spacing: 10
            LiveRates { side: card.side; size: 12 }
            Text {
                visible: card.side.pingText !== ""
                text: card.side.pingText
                textFormat: Text.PlainText
                font: WrenFont.steadyDigits(WrenFont.regular(12))
                color: Theme.textDim
            }
        }
        Text {
            objectName: "cardWarning"
            visible: !card.side.showRates
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.side.warning
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: card.side.warningAmber ? Theme.amber : Theme.textDim
        }
    }
}
