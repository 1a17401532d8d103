// Sign-in with an e-mail address and a one-time code, in two steps on one page. The view-model holds
// the form; the view binds to it and keeps only the focus.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wren.Ui

PageScroll {
    id: view

    required property EmailSignInLook form
    required property SignInLook look

    columnWidth: 520 + 48
    sideInset: 24
    bottomInset: 24

    // The first focus: the code field in the code step, else the address field.
    Component.onCompleted: {
        view.form.focusCode.connect(() => codeField.forceActiveFocus())
        Qt.callLater(() => {
            if (!emailField.activeFocus && !codeField.activeFocus)
                (view.form.initialFocus === "code" ? codeField : emailField).forceActiveFocus()
        })
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        BrandLockup {}
        Item { Layout.fillWidth: true }
        T.AbstractButton {
            id: close
            objectName: "close"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: Language.l("Close sign in")
            onClicked: view.form.close()
            contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "close"; size: 16; color: Theme.text } }
            background: FocusRing { target: close }
        }
    }
    Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: view.form.title
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.bold(32), -0.7)
        color: Theme.text
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "sentLine"
        Layout.fillWidth: true
        Layout.topMargin: 12
        visible: view.form.codeStep
        text: view.form.sentLine
        textFormat: Text.PlainText
        font: WrenFont.body
        color: Theme.textDim
        wrapMode: Text.Wrap
    }
    Rectangle {
        objectName: "field"
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.preferredHeight: Math.max(52, emailField.implicitHeight + 16)
        radius: Metrics.radiusMd
        color: Theme.surface

        TextInput {
            id: emailField
            objectName: "emailField"
            visible: !view.form.codeStep
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: TextInput.AlignVCenter
            font: WrenFont.body
            color: Theme.text
            clip: true
            text: view.form.email
            onTextEdited: view.form.email = text
            Accessible.name: Language.l("Email address")
            Keys.onReturnPressed: view.form.submit()
        }
        TextInput {
            id: codeField
            objectName: "codeField"
            visible: view.form.codeStep
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: TextInput.AlignVCenter
            font: WrenFont.body
            color: Theme.text
            clip: true
            text: view.form.code
            onTextEdited: view.form.code = text
            Accessible.name: Language.l("Verification code")
            Keys.onReturnPressed: view.form.submit()
        }
        Text {
            objectName: "placeholder"
            anchors.fill: parent
            anchors.leftMargin: 16
            verticalAlignment: Text.AlignVCenter
            visible: view.form.codeStep ? view.form.code === "" : view.form.email === ""
            text: Language.l(view.form.codeStep ? "000000" : "you@example.com")
            textFormat: Text.PlainText
            font: WrenFont.body
            color: Theme.textFaint
        }
    }
    Text {
        objectName: "error"
        Layout.fillWidth: true
        Layout.topMargin: 10
        visible: view.form.error !== ""
        text: view.form.error
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: Theme.rose
        wrapMode: Text.Wrap
    }
    SolidButton {
        objectName: "submit"
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: view.form.buttonTitle
        enabled: view.form.canSubmit
        onClicked: view.form.submit()
    }
    T.AbstractButton {
        id: another
        objectName: "another"
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.preferredHeight: 44
        text: Language.l("Use another method")
        Accessible.role: Accessible.Button
        Accessible.name: text
        onClicked: view.form.close()
        contentItem: Text {
            text: another.text
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textDim
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: FocusRing { target: another }
    }
    Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    LegalLinks { objectName: "legal"; Layout.fillWidth: true; look: view.look }
}
