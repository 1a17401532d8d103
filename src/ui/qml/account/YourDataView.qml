// "Your data": what the service never keeps and what it keeps, the privacy policy, and for a signed-in
// user the way to delete the account, which only raises the window's confirmation. A pushed page with
// its own close button; the column stays at most 640 points wide against the leading edge.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

PushedPage {
    id: page

    property ModelAdapter adapter: null

    readonly property var never: [
        "The websites, apps or addresses you connect to.",
        "The contents of your traffic.",
        "Your DNS lookups.",
        "A record of the IP address you connect from."
    ]
    readonly property var kept: [
        "The sign-in your account belongs to: Google or an email address.",
        "Your device’s public key, its model label, the platform and the app version. The private key is created on your device and never sent to us."
    ]

    objectName: "keep_page"

    AccountLook {
        id: look
        adapter: page.adapter
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    component Card: Rectangle {
        default property alias rows: rowsColumn.data
        x: 16
        width: parent ? parent.width - 32 : 0
        height: rowsColumn.implicitHeight + 8
        radius: Metrics.radiusLg
        color: Theme.surface
        Column {
            id: rowsColumn
            x: 16
            y: 4
            width: parent.width - 32
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "keepColumn"
            width: Math.min(flick.width, 640)
            spacing: 0

            PageTitle { text: "Your data"; width: parent.width }
            SectionLabel { label: "What we never keep"; width: parent.width; topPadding: 8 }
            Card {
                objectName: "neverCard"
                Repeater {
                    model: page.never
                    Column {
                        id: neverRow
                        required property string modelData
                        required property int index
                        objectName: "neverRow"
                        width: parent ? parent.width : 0
                        Hairline { objectName: "rowHairline"; width: parent.width; visible: neverRow.index > 0 }
                        Item {
                            width: parent.width
                            height: neverText.implicitHeight + 20
                            PhIcon {
                                id: banIcon
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "ban"
                                size: 18
                                color: Theme.textFaint
                            }
                            Text {
                                id: neverText
                                objectName: "neverText"
                                x: banIcon.width + 14
                                y: 10
                                width: parent.width - x
                                text: Language.l(neverRow.modelData)
                                textFormat: Text.PlainText
                                font: WrenFont.body
                                color: Theme.text
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
            SectionLabel { label: "What we keep"; width: parent.width }
            Card {
                objectName: "keptCard"
                Repeater {
                    model: page.kept
                    Column {
                        id: keptRow
                        required property string modelData
                        required property int index
                        objectName: "keptRow"
                        width: parent ? parent.width : 0
                        Hairline { objectName: "rowHairline"; width: parent.width; visible: keptRow.index > 0 }
                        Item {
                            width: parent.width
                            height: keptText.implicitHeight + 20
                            Rectangle {
                                id: dot
                                objectName: "keptDot"
                                x: 6
                                y: 10 + 7
                                width: 6
                                height: 6
                                radius: 3
                                color: Theme.textFaint
                            }
                            Text {
                                id: keptText
                                x: dot.x + dot.width + 6 + 14
                                y: 10
                                width: parent.width - x
                                text: Language.l(keptRow.modelData)
                                textFormat: Text.PlainText
                                font: WrenFont.label
                                color: Theme.textDim
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 24 }
            Card {
                objectName: "policyCard"
                T.AbstractButton {
                    id: policy
                    objectName: "keep_policy"
                    width: parent ? parent.width : 0
                    height: Math.max(48, policyText.implicitHeight + 20)
                    Accessible.role: Accessible.Link
                    Accessible.name: policyText.text
                    onClicked: look.openPrivacy()
                    contentItem: Item {
                        PhIcon {
                            id: fileIcon
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "file"
                            size: 18
                            color: Theme.textDim
                        }
                        Text {
                            id: policyText
                            anchors.verticalCenter: parent.verticalCenter
                            x: fileIcon.width + 14
                            width: parent.width - x - chevron.width - 14
                            text: Language.l("Privacy policy")
                            textFormat: Text.PlainText
                            font: WrenFont.body
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        ListChevron {
                            id: chevron
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    background: Item {
                        FocusRing { target: policy; baseRadius: 8 }
                    }
                }
            }
            Item { width: 1; height: 32; visible: look.signedIn }
            Card {
                objectName: "deleteCard"
                visible: look.signedIn
                T.AbstractButton {
                    id: deleteButton
                    objectName: "keep_delete_account"
                    width: parent ? parent.width : 0
                    height: Math.max(48, deleteText.implicitHeight + 20)
                    Accessible.role: Accessible.Button
                    Accessible.name: deleteText.text
                    onClicked: look.deleteAccount()
                    contentItem: Item {
                        PhIcon {
                            id: trashIcon
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "trash"
                            size: 18
                            color: Theme.rose
                        }
                        Text {
                            id: deleteText
                            anchors.verticalCenter: parent.verticalCenter
                            x: trashIcon.width + 14
                            width: parent.width - x
                            text: Language.l("Delete account")
                            textFormat: Text.PlainText
                            font: WrenFont.body
                            color: Theme.rose
                            wrapMode: Text.Wrap
                        }
                    }
                    background: Item {
                        FocusRing { target: deleteButton; baseRadius: 8 }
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
