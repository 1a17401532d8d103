// The sign-in screens in each of their states, in the current appearance.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1500
    height: 900
    visible: false
    title: "Wren sign-in screens"
    color: Theme.base

    component Caption: Text {
        font: WrenFont.micro
        color: Theme.textFaint
    }

    SignInLook { id: idle }
    SignInLook { id: failed; failure: "Sign-in was declined in the browser." }
    SignInLook { id: starting; busy: true }
    SignInLook { id: waiting; pending: true }
    SignInLook {
        id: connectPage
        titled: true; title: "Sign in to connect"; closeable: true
        locations: [{name: "Vilnius", country: "LT"}, {name: "Frankfurt", country: "DE"}, {name: "New York", country: "US"},
                    {name: "Tokyo", country: "JP"}, {name: "Singapore", country: "SG"}]
    }
    SignInLook { id: accountPage; titled: true; title: "Sign in"; closeable: true; pending: true }
    EmailSignInLook { id: address; email: "me@example.com" }
    EmailSignInLook { id: sending; email: "me@example.com"; busy: true }
    EmailSignInLook { id: codeStep; Component.onCompleted: { stage("me@example.com", "That code didn\u2019t work."); code = "1234" } }
    EmailSignInLook { id: checking; busy: true; Component.onCompleted: { stage("me@example.com", ""); code = "123456" } }

    PageHost {
        anchors.fill: parent

        Row {
            x: 16; y: 16
            spacing: 24

            // The button group in each state, the waiting card, the legal links and the mark.
            Column {
                width: 300
                spacing: 10
                Caption { text: "Sign-in buttons: idle, failed, starting, waiting" }
                BrowserSignInButtons { objectName: "idleButtons"; width: 300; look: idle }
                BrowserSignInButtons { width: 300; look: failed }
                BrowserSignInButtons { width: 300; look: starting }
                BrowserSignInButtons { width: 300; look: waiting }
                Caption { text: "Waiting card" }
                BrowserWaitingCard { width: 300; look: waiting }
                Caption { text: "Platform-account button (no provider here)" }
                PlatformAccountButton { width: 300 }
                Caption { text: "Legal links, account mark" }
                LegalLinks { width: 300; look: idle }
                Row {
                    spacing: 12
                    GoogleMark { width: 12; height: 12 }
                    GoogleMark { width: 24; height: 24 }
                    GoogleMark { width: 48; height: 48 }
                }
            }
            // The sign-in page: the first-run words, sign in to connect over the map, waiting.
            Column {
                spacing: 8
                Caption { text: "Sign-in page: first run, to connect, waiting" }
                SignInPage { width: 440; height: 280; look: idle }
                SignInPage { width: 440; height: 280; look: connectPage }
                SignInPage { width: 440; height: 280; look: accountPage }
            }
            // The e-mail code view's button rows.
            Column {
                spacing: 8
                Caption { text: "E-mail code: address, sending, code, checking" }
                Grid {
                    columns: 2
                    spacing: 8
                    EmailSignInView { width: 300; height: 420; form: address; look: idle }
                    EmailSignInView { width: 300; height: 420; form: sending; look: idle }
                    EmailSignInView { width: 300; height: 420; form: codeStep; look: idle }
                    EmailSignInView { width: 300; height: 420; form: checking; look: idle }
                }
            }
            // The phone layout.
            Column {
                spacing: 8
                Caption { text: "Phone welcome, phone sign-in" }
                WelcomeView { width: 300; height: 420; look: idle }
                PhoneSignInView { width: 300; height: 420; look: connectPage }
            }
        }
    }
}
