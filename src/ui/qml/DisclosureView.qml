// What the service keeps, shown once before the first connect as a full-window page. Continue is its
// only way out: there is no close control, and its presenter (DisclosureHost) ignores Escape. The
// content column is at most 472 wide (520 with its side insets), centred; a window too short for it
// scrolls.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    property ModelAdapter adapter: null
    readonly property alias look: look
    readonly property real columnWidth: WidePage.fit(width, 472)
    readonly property bool scrolls: flick.contentHeight > flick.height + 0.5

    color: Theme.base

    DisclosureLook {
        id: look
        adapter: page.adapter
    }
    SignInLook { id: links }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        interactive: page.scrolls
        boundsBehavior: page.scrolls ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true

        T.ScrollBar.vertical: T.ScrollBar {
            id: bar
            visible: page.scrolls
            policy: page.scrolls ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
            implicitWidth: 8
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: Theme.textFaint
                opacity: 0.6
            }
        }

        Column {
            id: column
            objectName: "disclosureColumn"
            x: (flick.width - width) / 2
            width: page.columnWidth
            spacing: 0

            Item { width: 1; height: 8 }
            BrandLockup {}
            Item { width: 1; height: 32 }
            Text {
                width: column.width
                text: Language.l("What Wren keeps")
                textFormat: Text.PlainText
                font: WrenFont.tracked(WrenFont.bold(32), -0.7)
                color: Theme.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }
            Item { width: 1; height: 12 }
            Text {
                width: column.width
                text: Language.l("Before you connect, here is everything Wren records and why.")
                textFormat: Text.PlainText
                font: WrenFont.body
                color: Theme.textDim
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 24 }
            Column {
                width: column.width
                spacing: 16
                Repeater {
                    model: page.look.items
                    Column {
                        id: entry
                        required property var modelData
                        width: column.width
                        spacing: 4
                        Text {
                            width: parent.width
                            text: Language.l(entry.modelData.title)
                            textFormat: Text.PlainText
                            font: WrenFont.bodyMedium
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        Text {
                            width: parent.width
                            text: Language.l(entry.modelData.detail)
                            textFormat: Text.PlainText
                            font: WrenFont.caption
                            color: Theme.textDim
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            Item { width: 1; height: 24 }
            Text {
                width: column.width
                text: Language.l("Wren keeps no record of the sites you visit, the apps you use or your IP address, and never sells, shares or uses any of the above for anything else. Everything is deleted with your account.")
                textFormat: Text.PlainText
                font: WrenFont.body
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 28 }
            SolidButton {
                objectName: "continueButton"
                width: column.width
                text: Language.l("Continue")
                onClicked: page.look.accept()
            }
            Item { width: 1; height: 16 }
            LegalLinks { width: column.width; look: links }
            Item { width: 1; height: 24 }
        }
    }
}
