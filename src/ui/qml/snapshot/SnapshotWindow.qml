// One picture's window for the snapshot tool: the main window's root with the window buttons drawn
// over it, the welcome page, the welcome page with the e-mail sign-in page over the whole window,
// or the settings form. `view` picks it: "root", "welcome", "email", "settings". With `fitHeight`
// the window is as tall as its content (the settings form); else `fixedHeight` tall.
import QtQuick
import Wren.Ui

Window {
    id: window

    property ModelAdapter adapter: null
    property string view: "root"
    property bool fitHeight: false
    property real fixedHeight: 600

    height: window.fitHeight && content.item ? Math.ceil(content.implicitHeight) : window.fixedHeight
    color: Theme.base
    title: Language.l("Wren VPN")

    // Stand in for the sign-in view-models the application hands in: the pages show their first step.
    SignInLook {
        id: idleSignIn
    }
    EmailSignInLook {
        id: emailForm
    }

    PageHost {
        anchors.fill: parent

        Loader {
            id: content
            objectName: "content"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: window.fitHeight ? implicitHeight : parent.height
            sourceComponent: {
                switch (window.view) {
                case "welcome": return welcome
                case "email": return email
                case "settings": return settings
                default: return root
                }
            }
        }
        DisclosureHost {
            adapter: window.view === "root" ? window.adapter : null
        }
    }

    // The views reach the window by its id: Qt 6.4's Loader makes a component in a context of its
    // own, which bound components refuse, so these are not bound.
    // qmllint disable unqualified
    Component {
        id: root
        Item {
            WindowRoot {
                objectName: "root"
                anchors.fill: parent
                adapter: window.adapter
            }
            WindowButtons {
                anchors.left: parent.left
                anchors.top: parent.top
            }
        }
    }
    Component {
        id: welcome
        WelcomeView {
            look: window.adapter && window.adapter.signInLook ? window.adapter.signInLook : idleSignIn
        }
    }
    Component {
        id: email
        Item {
            WelcomeView {
                anchors.fill: parent
                look: idleSignIn
            }
            FullPage {
                presented: true
                dismissible: false
                page: Component {
                    EmailSignInView {
                        anchors.fill: parent
                        form: emailForm
                        look: idleSignIn
                    }
                }
            }
        }
    }
    Component {
        id: settings
        SettingsView {
            adapter: window.adapter
            Component.onCompleted: look.reload()
        }
    }
    // qmllint enable unqualified
}
