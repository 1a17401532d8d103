// The account tab's identity card, for its signed-in form (the phone layout's; the desktop shows its
// own account page once signed in): the person mark, the e-mail line ("Wren account" without one)
// and how the account signs in, the account-number row, and while this computer holds no saved plan
// the set-up line with "Finish setup" once the set-up has failed. Laid out inside a Panel.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: card

    property ModelAdapter adapter: null

    objectName: "identityCard"
    spacing: 0

    AccountLook {
        id: look
        adapter: card.adapter
    }

    Item {
        width: card.width
        height: Math.max(48, identityTexts.implicitHeight)
        Rectangle {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 24
            color: Qt.alpha(Theme.mint, 0.14)
            PhIcon { anchors.centerIn: parent; icon: "user"; size: 20; color: Theme.mint }
        }
        Column {
            id: identityTexts
            anchors.verticalCenter: parent.verticalCenter
            x: mark.width + 16
            width: parent.width - x
            spacing: 4
            Text {
                objectName: "identityEmail"
                width: parent.width
                // The address is the user's own text: shown as it is, never a lookup key; a long one
                // keeps its start and its end around "…" in at most two lines.
                text: look.email.length > 0 ? look.fittedAddress(look.email, font, width, 2) : Language.l("Wren account")
                textFormat: Text.PlainText
                font: WrenFont.semibold(16)
                color: Theme.text
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
            }
            Row {
                spacing: 6
                PhIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: look.methodIcon
                    size: 12
                    color: Theme.mint
                }
                Text {
                    objectName: "identityMethod"
                    anchors.verticalCenter: parent.verticalCenter
                    text: Language.l(look.methodLabel)
                    textFormat: Text.PlainText
                    font: WrenFont.label
                    color: Theme.textDim
                }
            }
        }
    }
    Item { width: 1; height: 12 }
    Hairline { width: card.width }
    Item { width: 1; height: 12 }
    AccountNumberRow {
        width: card.width
        adapter: card.adapter
        number: look.number
    }
    Column {
        objectName: "identitySetup"
        width: card.width
        visible: look.showSetup
        Item { width: 1; height: 12 }
        Hairline { width: card.width }
        Item { width: 1; height: 12 }
        Item {
            width: card.width
            height: Math.max(setupLine.implicitHeight, finish.visible ? finish.implicitHeight : 0)
            Text {
                id: setupLine
                objectName: "identitySetupText"
                anchors.left: parent.left
                anchors.right: finish.visible ? finish.left : parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l(look.setupText)
                textFormat: Text.PlainText
                font: WrenFont.label
                color: look.setupFailed ? Theme.amber : Theme.textDim
                wrapMode: Text.Wrap
            }
            T.AbstractButton {
                id: finish
                objectName: "identityFinishSetup"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: look.setupFailed
                enabled: !look.busy
                implicitWidth: finishText.implicitWidth + 8
                implicitHeight: Math.max(32, finishText.implicitHeight)
                Accessible.role: Accessible.Button
                Accessible.name: finishText.text
                onClicked: look.finishSetup()
                contentItem: Text {
                    id: finishText
                    text: Language.l(look.setupButton)
                    textFormat: Text.PlainText
                    font: WrenFont.semibold(WrenFont.label.pixelSize / WrenFont.scale)
                    color: Theme.mint
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {
                    FocusRing { target: finish; baseRadius: 6 }
                }
            }
        }
    }
}
