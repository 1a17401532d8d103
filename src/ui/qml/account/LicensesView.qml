// "Open source licenses": what the tunnel is called and the notices of the third-party material the
// app carries, read from its resources, each in a fixed-width face with its line breaks kept.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

PushedPage {
    id: page

    objectName: "licensesPage"

    LicensesLook {
        id: look
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        // Only a page taller than the window scrolls: a still page never takes a press for a drag.
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(flick.width, 640)
            spacing: 0

            PageTitle { text: "Open source licenses"; width: parent.width }
            Panel {
                x: 24
                width: parent.width - 48
                Column {
                    width: parent.width
                    spacing: 8
                    Text {
                        width: parent.width
                        text: Language.l("Wren Secure")
                        textFormat: Text.PlainText
                        font: WrenFont.bodyMedium
                        color: Theme.text
                    }
                    Text {
                        width: parent.width
                        text: Language.l("Wren Secure is our name for the tunnel this app uses. It is built on amneziawg-go, a fork of WireGuard® that adds traffic obfuscation so the connection does not carry a recognisable protocol fingerprint.")
                        textFormat: Text.PlainText
                        font: WrenFont.label
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        text: Language.l("“WireGuard” and the “WireGuard” logo are registered trademarks of Jason A. Donenfeld. Wren VPN is not affiliated with, sponsored by, or endorsed by the WireGuard project.")
                        textFormat: Text.PlainText
                        font: WrenFont.caption
                        color: Theme.textFaint
                        wrapMode: Text.Wrap
                    }
                }
            }
            Repeater {
                model: look.notices
                Column {
                    id: notice
                    required property var modelData
                    width: column.width
                    SectionLabel { label: notice.modelData.title; width: parent.width }
                    Panel {
                        x: 24
                        width: parent.width - 48
                        Text {
                            objectName: "noticeText"
                            width: parent.width
                            // The notice as the file has it: its lines stay as they are.
                            text: notice.modelData.text
                            textFormat: Text.PlainText
                            font: WrenFont.mono(12)
                            color: Theme.textDim
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            Item { width: 1; height: 28 }
        }
    }

    PushedCloseButton {
        run: page.dismiss
    }
}
