// The leaked-password check: the secure field, the check button with its spinner, the outcome card
// and the notes. Only the first five characters of the password's hash leave the device.
import QtQuick
import Wren.Ui

Column {
    id: screen

    property ModelAdapter adapter: null
    readonly property NarrowPasswordLook look: NarrowPasswordLook {
        adapter: screen.adapter
    }

    objectName: "passwordCheck"
    spacing: 0
    leftPadding: 16
    rightPadding: 16

    readonly property real inner: width - leftPadding - rightPadding

    Text {
        width: screen.inner
        text: Language.l("Check if a password appears in known data leaks.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: WrenFont.body
        color: Theme.textDim
    }
    Item { width: 1; height: 16 }
    Rectangle {
        width: screen.inner
        height: Math.max(52, field.implicitHeight + 16)
        radius: Metrics.radiusMd
        color: Theme.surface

        TextInput {
            id: field
            objectName: "passwordField"
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            verticalAlignment: TextInput.AlignVCenter
            echoMode: TextInput.Password
            font: WrenFont.body
            color: Theme.text
            clip: true
            text: screen.look.password
            onTextEdited: screen.look.password = text
            Accessible.name: Language.l("Password")
            Keys.onReturnPressed: screen.look.check()
            Keys.onEnterPressed: screen.look.check()
        }
        Text {
            anchors.fill: parent
            anchors.leftMargin: 14
            verticalAlignment: Text.AlignVCenter
            visible: field.text.length === 0
            text: Language.l("Password")
            textFormat: Text.PlainText
            font: WrenFont.body
            color: Theme.textFaint
        }
    }
    Item { width: 1; height: 12 }
    SolidButton {
        objectName: "passwordCheckButton"
        width: screen.inner
        text: screen.look.working ? "" : Language.l("Check now")
        enabled: screen.look.canCheck
        opacity: screen.look.password.length === 0 ? 0.5 : 1
        onClicked: screen.look.check()

        RingSpinner {
            anchors.centerIn: parent
            width: 18
            height: 18
            visible: screen.look.working
        }
    }
    Item { width: 1; height: 16; visible: screen.look.outcome >= 0 }
    NarrowPasswordCard {
        width: screen.inner
        visible: screen.look.outcome >= 0
        outcome: screen.look.outcome
        message: screen.look.message
    }
    Item { width: 1; height: 20 }
    Text {
        width: screen.inner
        text: Language.l("Your password never leaves this computer: only the first 5 characters of its scrambled form are sent.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: WrenFont.caption
        color: Theme.textFaint
    }
    Item { width: 1; height: 6 }
    Text {
        width: screen.inner
        text: Language.l("Data: Have I Been Pwned")
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: Theme.textFaint
    }
}
