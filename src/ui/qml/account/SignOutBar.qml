// The account tab's sign-out bar (its signed-in form): "Sign out" on a surface pill with a hairline
// edge, the full width, at least 48 points high; no confirmation, and nothing while the model is busy.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: bar

    property ModelAdapter adapter: null

    objectName: "account_sign_out"
    implicitWidth: 320
    implicitHeight: Math.max(48, label.implicitHeight + 16)
    enabled: !look.busy
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    onClicked: look.signOut()

    AccountLook {
        id: look
        adapter: bar.adapter
    }

    contentItem: Text {
        id: label
        text: Language.l("Sign out")
        textFormat: Text.PlainText
        font: WrenFont.semibold(15)
        color: Theme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Metrics.radiusXl
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairline
        FocusRing { target: bar; baseRadius: Metrics.radiusXl }
    }
}
