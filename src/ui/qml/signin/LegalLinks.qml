// Links to the web site's terms and privacy pages, centred in one row; each link's whole 44-point
// rectangle takes clicks and hands the address to the desktop.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: links

    required property SignInLook look

    implicitHeight: 44

    component LinkButton: T.AbstractButton {
        id: link
        required property string url
        implicitWidth: Math.max(44, label.implicitWidth + 8)
        implicitHeight: 44
        Accessible.role: Accessible.Link
        Accessible.name: text
        contentItem: Text {
            id: label
            text: link.text
            textFormat: Text.PlainText
            font: WrenFont.caption
            color: Theme.textFaint
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: FocusRing { target: link }
    }

    Row {
        anchors.centerIn: parent
        spacing: 6
        LinkButton {
            objectName: "terms"
            text: Language.l("Terms")
            url: links.look.termsUrl
            onClicked: links.look.openLink(url)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l("\u00B7")
            textFormat: Text.PlainText
            font: WrenFont.caption
            color: Theme.textFaint
        }
        LinkButton {
            objectName: "privacy"
            text: Language.l("Privacy")
            url: links.look.privacyUrl
            onClicked: links.look.openLink(url)
        }
    }
}
