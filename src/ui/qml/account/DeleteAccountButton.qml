// The account tab's "Delete account" (its signed-in form): it only raises the window's confirmation,
// which deletes the account if the user confirms there. It stays live while the model is busy.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: button

    property ModelAdapter adapter: null

    objectName: "deleteAccountButton"
    implicitWidth: 320
    implicitHeight: Math.max(48, label.implicitHeight + 16)
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    onClicked: look.deleteAccount()

    AccountLook {
        id: look
        adapter: button.adapter
    }

    contentItem: Text {
        id: label
        text: Language.l("Delete account")
        textFormat: Text.PlainText
        font: WrenFont.semibold(WrenFont.label.pixelSize / WrenFont.scale)
        color: Theme.rose
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {
        FocusRing { target: button; baseRadius: 8 }
    }
}
