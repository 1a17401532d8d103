// What the sign-in page shows while the browser sign-in waits for the user: a heading, a short
// explanation, a spinner, "Cancel" and "Open the page again". No countdown. When no browser took the
// page, the heading says so and the page's address and code stand under it, with a copy button.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: card

    required property SignInLook look

    Item { width: 1; height: 16 }
    Text {
        objectName: "heading"
        width: card.width
        text: card.look.byHand ? Language.l("Open this page in a browser to sign in")
                               : Language.l("Finish signing in in your browser")
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.bold(26), -0.6)
        color: Theme.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.description: "updates frequently"
    }
    Item { width: 1; height: 8 }
    Column {
        objectName: "byHand"
        width: card.width
        visible: card.look.byHand
        spacing: 6
        TextEdit {
            objectName: "pageAddress"
            width: parent.width
            text: card.look.pageAddress
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font: WrenFont.semibold(13)
            color: Theme.text
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "userCode"
            width: parent.width
            visible: card.look.userCode.length > 0
            text: Language.l("Code: {0}").split("{0}").join(card.look.userCode)
            textFormat: Text.PlainText
            font: WrenFont.regular(13)
            color: Theme.textDim
            horizontalAlignment: Text.AlignHCenter
        }
        GhostButton {
            objectName: "copyAddress"
            width: parent.width
            text: Language.l("Copy address")
            font: WrenFont.semibold(Metrics.buttonText)
            onClicked: card.look.copyAddress()
        }
        Item { width: 1; height: 2 }
    }
    Text {
        objectName: "explanation"
        width: card.width
        text: Language.l("This window updates by itself when you\u2019re done.")
        textFormat: Text.PlainText
        font: WrenFont.regular(13)
        color: Theme.textDim
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item { width: 1; height: 24 }
    RingSpinner {
        objectName: "cardSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 16; height: 16
    }
    Item { width: 1; height: 16 }
    GhostButton {
        objectName: "cancel"
        width: card.width
        text: Language.l("Cancel")
        font: WrenFont.semibold(Metrics.buttonText)
        onClicked: card.look.cancel()
    }
    Item { width: 1; height: 8 }
    T.AbstractButton {
        id: reopen
        objectName: "reopen"
        anchors.horizontalCenter: parent.horizontalCenter
        implicitWidth: reopenLabel.implicitWidth + 8
        implicitHeight: Math.max(24, reopenLabel.implicitHeight + 4)
        text: Language.l("Open the page again")
        Accessible.role: Accessible.Button
        Accessible.name: text
        onClicked: card.look.reopen()
        contentItem: Text {
            id: reopenLabel
            text: reopen.text
            textFormat: Text.PlainText
            font: WrenFont.caption
            color: Theme.textFaint
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: FocusRing { target: reopen }
    }
}
