// The phone layout's welcome screen: the brand, the flight-path illustration, the tagline, the
// sign-in buttons and the legal links, in one scrolling column. Only the snapshot tool shows it.
import QtQuick
import QtQuick.Layouts
import Wren.Ui

PageScroll {
    id: view

    required property SignInLook look

    columnWidth: 520 + 48
    sideInset: 24
    bottomInset: 24

    BrandLockup { objectName: "lockup"; Layout.topMargin: 8 }
    Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    FlightPathHero {
        objectName: "hero"
        Layout.fillWidth: true
        Layout.preferredHeight: view.look.heroHeight(view.height)
    }
    Item { objectName: "heroGap"; Layout.preferredHeight: view.look.heroGap(view.height) }
    Text {
        objectName: "tagline"
        Layout.fillWidth: true
        text: Language.l("Privacy without\nthe noise.")
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.bold(32), -0.7)
        lineHeight: 1.05
        color: Theme.text
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "subtitle"
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: Language.l("No browsing activity logs.")
        textFormat: Text.PlainText
        font: WrenFont.body
        color: Theme.textDim
        wrapMode: Text.Wrap
    }
    BrowserSignInButtons { objectName: "buttons"; Layout.fillWidth: true; Layout.topMargin: 24; look: view.look }
    LegalLinks { objectName: "legal"; Layout.fillWidth: true; Layout.topMargin: 20; look: view.look }
    Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
}
