// "Your devices": the account's devices in the service's order with this computer marked, how many
// slots are in use, removing a device and signing out the others. Both take two taps; a tap anywhere
// else on the page disarms them. The list is asked for each time the page is shown, and again by the
// refresh button or F5.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

PushedPage {
    id: page

    required property ModelAdapter adapter
    /// Leaves the list alone (the gallery's fixed scenes).
    property bool loadOnShow: true

    objectName: "devicesPage"

    DevicesLook {
        id: look
        adapter: page.adapter
    }
    Component.onCompleted: if (page.loadOnShow) look.load()
    // The refresh action: the button beside the close button, or F5.
    Keys.onPressed: event => { event.accepted = look.key(event.key) }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(column.implicitHeight, height)
        flickableDirection: Flickable.VerticalFlick
        // Only a page taller than the window scrolls: a still page never takes a press for a drag.
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The whole column disarms on a tap that lands on no Remove button and no sign-out card.
        TapHandler {
            onTapped: look.tapElsewhere()
        }

        Column {
            id: column
            width: Math.min(flick.width, 640)
            spacing: 0

            PageTitle { text: "Your devices"; width: parent.width }

            Text {
                objectName: "devices_count"
                x: 16
                width: parent.width - 32
                text: Language.l(look.countText)
                textFormat: Text.PlainText
                font: WrenFont.title
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: look.showBar ? 10 : 0 }
            ThinBar {
                objectName: "devicesBar"
                x: 16
                width: parent.width - 32
                visible: look.showBar
                fraction: look.fill
                tint: Theme[look.barTint]
            }

            Item { width: 1; height: look.loaded ? 20 : 0 }
            Column {
                objectName: "deviceList"
                x: 16
                width: parent.width - 32
                spacing: 12
                visible: look.loaded
                Repeater {
                    model: look.rows
                    DeviceCard {
                        required property var modelData
                        width: parent ? parent.width : 0
                        row: modelData
                        busy: look.busy
                        remove: id => look.tapRemove(id)
                    }
                }
            }

            Text {
                objectName: "devicesError"
                x: 16
                topPadding: 12
                width: parent.width - 32
                visible: look.loaded && look.error.length > 0
                // The service's own words, shown as they came.
                text: look.error
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.rose
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "devicesNote"
                x: 16
                topPadding: 12
                width: parent.width - 32
                visible: look.loaded && look.otherCount > 0
                text: Language.l("A removed device loses its VPN access at once.")
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: Theme.textFaint
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: look.loaded && look.otherCount > 0 ? 20 : 0 }
            T.AbstractButton {
                id: signOutCard
                objectName: "signOutOthers"
                x: 16
                width: parent.width - 32
                visible: look.loaded && look.otherCount > 0
                enabled: !look.busy
                readonly property bool oneLine: Math.max(othersTitle.implicitWidth, othersLine.implicitWidth) + 32 + othersAction.implicitWidth <= width - 32
                implicitHeight: (oneLine ? Math.max(texts.implicitHeight + 16, 48) : texts.implicitHeight + 16 + 4 + 48) + 16
                Accessible.role: Accessible.Button
                Accessible.name: Language.l(look.signOutName)
                onClicked: look.tapSignOutOthers()
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: Metrics.radiusLg
                    color: Theme.surface
                    border.width: 1
                    border.color: look.armedAll ? Theme.rose : Theme.hairline
                    FocusRing { target: signOutCard; baseRadius: Metrics.radiusLg }
                }
                contentItem: Item {
                    Column {
                        id: texts
                        x: 16
                        y: signOutCard.oneLine ? (signOutCard.height - height) / 2 : 16
                        width: signOutCard.oneLine ? Math.max(othersTitle.implicitWidth, othersLine.implicitWidth) : signOutCard.width - 32
                        spacing: 2
                        Text {
                            id: othersTitle
                            width: parent.width
                            text: Language.l("Sign out other devices")
                            textFormat: Text.PlainText
                            font: WrenFont.bodyMedium
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        Text {
                            id: othersLine
                            objectName: "othersLine"
                            width: parent.width
                            text: Language.l(look.othersLine)
                            textFormat: Text.PlainText
                            font: WrenFont.caption
                            color: Theme.textFaint
                            wrapMode: Text.Wrap
                        }
                    }
                    Text {
                        id: othersAction
                        objectName: "signOutOthersAction"
                        x: signOutCard.oneLine ? signOutCard.width - 16 - width : 16
                        y: signOutCard.oneLine ? (signOutCard.height - height) / 2 : texts.y + texts.height + 4
                        height: 48
                        text: Language.l(look.signOutText)
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(14)
                        color: look.busy ? Theme.textFaint : Theme.rose
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Item { width: 1; height: 28 }
        }
    }

    T.AbstractButton {
        id: refreshButton
        objectName: "devicesRefresh"
        width: 48
        height: 48
        anchors.right: parent.right
        anchors.rightMargin: 16 + 48 + 8
        y: 8
        z: 10
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Refresh")
        onClicked: look.load()
        Keys.onReturnPressed: clicked()
        contentItem: Item {
            PhIcon { anchors.centerIn: parent; icon: "rotate"; size: 17; color: Theme.text }
        }
        background: Rectangle {
            radius: 24
            color: Qt.alpha(Theme.surface, 0.7)
            FocusRing { target: refreshButton; baseRadius: 24 }
        }
    }

    PushedCloseButton {
        run: page.dismiss
    }
}
