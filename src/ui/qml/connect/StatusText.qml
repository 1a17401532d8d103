// The connect page's title and the line under it: the detail, or the other-VPN warning with its open
// and "Why?" buttons, and the button that offers another location. Everything comes from `look`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: status

    required property ConnectLook look
    property bool large: true

    spacing: 4

    Text {
        objectName: "statusTitle"
        width: status.width
        horizontalAlignment: Text.AlignHCenter
        text: status.look.title
        textFormat: Text.PlainText
        font: status.large ? WrenFont.displayFace(40) : WrenFont.headline
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: (status.large ? 40 : 17) * 0.7
        elide: Text.ElideRight
        color: Theme.text
    }

    Row {
        objectName: "otherVpnLine"
        visible: status.look.hint === "otherVpn" && status.look.otherVpn !== null
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: status.look.otherVpn ? status.look.otherVpn.line : ""
            textFormat: Text.PlainText
            font: WrenFont.medium(12)
            color: Theme.amber
        }
        WidePillButton {
            anchors.verticalCenter: parent.verticalCenter
            text: status.look.otherVpn ? status.look.otherVpn.openLabel : ""
            solid: false
            onClicked: if (status.look.otherVpn) status.look.otherVpn.openOther()
        }
        T.AbstractButton {
            id: why
            objectName: "whyButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 22; height: 22
            Accessible.role: Accessible.Button
            Accessible.name: Language.l("Why?")
            onClicked: help.opened ? help.close() : help.open()
            contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "help"; size: 14; color: Theme.amber } }
            background: FocusRing { target: why }
            KitToolTip {
                text: Language.l("Why?")
                shown: why.hovered && !help.opened
            }
            KitPopup {
                id: help
                objectName: "whyPopup"
                alignment: PopupFit.Centre
                gap: 6
                padding: 12
                // The watch the help tells of (read here: inside the Loader, `status` names its own).
                readonly property OtherVpnWatch other: status.look.otherVpn
                // The help is made from its file as the popup opens.
                contentItem: Loader {
                    active: help.visible
                    Component.onCompleted: setSource(Qt.resolvedUrl("../OtherVpnHelp.qml"), {
                        why: Qt.binding(() => help.other ? help.other.why : ""),
                        openLabel: Qt.binding(() => help.other ? help.other.openLabel : ""),
                        run: () => { if (help.other) help.other.openOther() }
                    })
                }
                background: Rectangle { color: Theme.surface; radius: 12; border.color: Theme.hairline }
            }
        }
    }

    Text {
        objectName: "otherVpnOpenFailure"
        visible: status.look.hint === "otherVpn" && status.look.otherVpn !== null && status.look.otherVpn.openFailure !== ""
        width: status.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: status.look.otherVpn ? status.look.otherVpn.openFailure : ""
        textFormat: Text.PlainText
        font: WrenFont.regular(12)
        color: Theme.textDim
    }

    Text {
        objectName: "statusDetail"
        visible: status.look.hint === "detail"
        width: status.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: status.look.detail
        textFormat: Text.PlainText
        font: WrenFont.regular(12)
        color: status.look.failed ? Theme.rose : Theme.textDim
    }

    Item {
        visible: status.look.offerText !== ""
        width: status.width
        height: offer.implicitHeight + 4
        WidePillButton {
            id: offer
            objectName: "offer"
            y: 4
            anchors.horizontalCenter: parent.horizontalCenter
            text: status.look.offerText
            solid: false
            onClicked: status.look.takeOffer()
        }
    }
}
