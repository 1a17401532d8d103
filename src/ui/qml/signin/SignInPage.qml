// The page the main window shows while signed out and a sign-in is wanted: the service's places on
// the world map, and in front of it a panel with the brand mark and either the words (title,
// subtitle, the sign-in button) or, while a browser sign-in waits, the waiting card. The closable
// form has a close button; Escape cancels a waiting sign-in, else closes the closable form.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    required property SignInLook look

    color: Theme.base
    focus: true
    Keys.onEscapePressed: page.look.escape()

    WorldMapView {
        objectName: "map"
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        opacity: 0.9
        pins: page.look.pins
    }

    // The map stops at the card: its pins do not show through the card's translucent surface.
    Rectangle {
        objectName: "panelGround"
        anchors.fill: panel
        radius: panel.cornerRadius
        color: Theme.base
    }
    ControlPanel {
        id: panel
        objectName: "panel"
        anchors.centerIn: parent
        cornerRadius: 24
        width: page.look.panelWidth(page.width)
        height: column.implicitHeight + 32 + 16

        Column {
            id: column
            x: 32; y: 32
            width: panel.width - 64

            BrandMark {
                objectName: "mark"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40; height: 40
                color: Theme.mint
                Accessible.name: Language.l("Wren VPN")
            }
            Item { width: 1; height: 8 }
            BrowserWaitingCard {
                objectName: "waitingCard"
                width: column.width
                visible: page.look.waitingCard
                look: page.look
            }
            Column {
                objectName: "words"
                width: column.width
                visible: !page.look.waitingCard

                Item { width: 1; height: 16 }
                Text {
                    objectName: "title"
                    width: column.width
                    text: page.look.pageTitle
                    textFormat: Text.PlainText
                    font: WrenFont.tracked(WrenFont.bold(26), -0.6)
                    color: Theme.text
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Item { width: 1; height: 8 }
                Text {
                    objectName: "subtitle"
                    width: column.width
                    text: page.look.pageSubtitle
                    textFormat: Text.PlainText
                    font: WrenFont.regular(13)
                    color: Theme.textDim
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Item { width: 1; height: 24 }
                BrowserSignInButtons {
                    objectName: "buttons"
                    width: column.width
                    look: page.look
                }
            }
        }

        T.AbstractButton {
            id: close
            objectName: "close"
            visible: page.look.closeable
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 28; height: 28
            Accessible.role: Accessible.Button
            Accessible.name: Language.l("Close sign in")
            onClicked: page.look.close()
            KitToolTip {
                text: Language.l("Close (Esc)")
                shown: close.hovered
            }
            contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "close"; size: 12; color: Theme.textDim } }
            background: FocusRing { target: close }
        }
    }
}
