// What the main window lays over its whole content: the allowed confirmation, the page of the set-up
// step, the sign-in step's dots, the update page, or nothing (see SetupOverlayLook for the order).
// Full pages fill the window over the base colour and take every click; the dots alone take none.
// Place it over the window's content, filling it; hand it the states it shows.
import QtQuick
import Wren.Ui

Item {
    id: overlay

    required property SetupState setup
    required property UpdaterState updater
    /// A notice or the privacy disclosure is up.
    property bool appPageUp: false
    /// The app model holds a pending action.
    property bool pendingAction: false
    /// The sign-in has settled (signed in, not busy, no pending action).
    property bool settled: false
    property string supportAddress: ""
    /// A fixed phase for the pictures (the gallery); negative for none.
    property real artPhase: -1
    /// A mail link the help page asks to open.
    signal linkOpened(string url)

    readonly property SetupOverlayLook look: SetupOverlayLook {
        setup: overlay.setup
        updater: overlay.updater
        appPageUp: overlay.appPageUp
        pendingAction: overlay.pendingAction
    }
    readonly property string cover: look.cover
    readonly property bool fullPage: cover === "allowedConfirmation" || cover === "setupPage" || cover === "updatePage"
    // A page up when the overlay reaches its window takes the keyboard then.
    readonly property QtObject hostWindow: Window.window
    onHostWindowChanged: if (fullPage) content.forceActiveFocus()

    Rectangle {
        objectName: "fullPage"
        anchors.fill: parent
        visible: opacity > 0
        opacity: overlay.fullPage ? 1 : 0
        color: Theme.base
        Behavior on opacity { enabled: !Theme.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } } // qmllint disable

        // Nothing under a full page takes a click, a wheel turn or a key.
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true } // qmllint disable

        Loader {
            id: content
            objectName: "content"
            anchors.fill: parent
            focus: true
            // A page that comes up takes the keyboard, so Return and Escape reach its buttons.
            onLoaded: content.forceActiveFocus()
            sourceComponent: {
                switch (overlay.cover) {
                case "allowedConfirmation": return allowedPage
                case "setupPage": return overlay.look.page === "allow" ? allowStep : setupPage
                case "updatePage": return updatePage
                default: return null
                }
            }
        }
    }

    // The page foot: the installed note and the step dots, over set-up pages and alone on the sign-in
    // step. It takes no clicks.
    Column {
        objectName: "foot"
        visible: overlay.cover === "allowedConfirmation" || overlay.cover === "setupPage" || overlay.cover === "signInDots"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 16
        InstalledNote {
            objectName: "installedNote"
            anchors.horizontalCenter: parent.horizontalCenter
            setup: overlay.setup
            visible: overlay.look.footNote && overlay.setup.showInstalledNote
        }
        SetupDots {
            objectName: "dots"
            anchors.horizontalCenter: parent.horizontalCenter
            step: overlay.look.dotsStep
        }
    }

    Component {
        id: allowedPage
        SetupPage { objectName: "allowedPage"; setup: overlay.setup; page: "allow"; allowed: true; artPhase: overlay.artPhase } // qmllint disable unqualified
    }
    Component {
        id: setupPage
        SetupPage { objectName: overlay.look.page + "Page"; setup: overlay.setup; page: overlay.look.page; artPhase: overlay.artPhase } // qmllint disable unqualified
    }
    Component {
        id: allowStep
        AllowStep {
            objectName: "allowStep"
            setup: overlay.setup // qmllint disable unqualified
            settled: overlay.settled // qmllint disable unqualified
            supportAddress: overlay.supportAddress // qmllint disable unqualified
            artPhase: overlay.artPhase // qmllint disable unqualified
            onLinkOpened: (url) => overlay.linkOpened(url) // qmllint disable unqualified
        }
    }
    Component {
        id: updatePage
        NoticePage {
            objectName: "updatePage"
            title: overlay.updater.title // qmllint disable unqualified
            message: overlay.updater.message // qmllint disable unqualified
            primaryLabel: overlay.updater.primaryLabel // qmllint disable unqualified
            primaryRun: () => overlay.updater.install() // qmllint disable unqualified
            secondaryLabel: overlay.updater.secondaryLabel // qmllint disable unqualified
            secondaryRun: () => overlay.updater.later() // qmllint disable unqualified
            footnote: overlay.updater.footnote // qmllint disable unqualified
            busy: overlay.updater.busy // qmllint disable unqualified
        }
    }
}
