// The "Sign in" button of the browser sign-in, with a spinner over it while the start talks to the
// service, a one-line hint under it and, after a failure, the failure text.
import QtQuick
import Wren.Ui

Column {
    id: group

    required property SignInLook look

    spacing: Metrics.signInSpacing

    SolidButton {
        id: signIn
        objectName: "signIn"
        width: group.width
        text: Language.l("Sign in")
        enabled: group.look.signInEnabled
        onClicked: group.look.start()

        RingSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            width: 18; height: 18
            visible: group.look.spinner
        }
    }
    Text {
        objectName: "hint"
        width: group.width
        text: Language.l("Google or email \u2014 in your browser")
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: Theme.textDim
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "failure"
        width: group.width
        visible: group.look.failureShown
        text: group.look.failure
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: Theme.rose
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
