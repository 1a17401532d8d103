// The phone layout's titled sign-in screen: the brand and a close button, the illustration on a
// phone-wide view, the title and subtitle, the sign-in buttons and the legal links.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wren.Ui

PageScroll {
    id: view

    required property SignInLook look
    readonly property bool phone: view.look.phoneLayout(width)

    columnWidth: 520 + 48
    sideInset: 24
    bottomInset: 24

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
            onClicked: view.look.close()
            contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "close"; size: 16; color: Theme.text } }
            background: FocusRing { target: close }
        }
    }
    Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    FlightPathHero {
        objectName: "hero"
        visible: view.phone
        Layout.fillWidth: true
        Layout.preferredHeight: view.phone ? view.look.heroHeight(view.height) : 0
    }
    Item { visible: view.phone; Layout.fillHeight: view.phone; Layout.minimumHeight: view.phone ? 24 : 0; Layout.preferredHeight: view.phone ? 24 : 0 }
    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: view.look.pageTitle
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.bold(32), -0.7)
        color: Theme.text
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "subtitle"
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: view.look.pageSubtitle
        textFormat: Text.PlainText
        font: WrenFont.body
        color: Theme.textDim
        wrapMode: Text.Wrap
    }
    BrowserSignInButtons { objectName: "buttons"; Layout.fillWidth: true; Layout.topMargin: 24; look: view.look }
    LegalLinks { objectName: "legal"; Layout.fillWidth: true; Layout.topMargin: 20; look: view.look }
    Item {
        objectName: "end"
        Layout.fillHeight: !view.phone
        Layout.minimumHeight: view.phone ? 8 : 24
        Layout.preferredHeight: view.phone ? 8 : 24
    }
}
