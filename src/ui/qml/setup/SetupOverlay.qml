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
    property string supportAddress: look.supportAddress
    /// A fixed phase for the pictures (the gallery); negative for none.
    property real artPhase: -1
    /// The height of the window's bottom that the foot takes while it shows alone over the window's
    /// content (the sign-in step's dots), with its margins; else 0.
    readonly property real footRoom: overlay.cover === "signInDots" ? foot.height + foot.anchors.bottomMargin + 16 : 0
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
            onLoaded: {
                content.forceActiveFocus()
                // The allow step's mail link, handed on.
                if (content.shown === "allowStep") content.item.linkOpened.connect(overlay.linkOpened) // qmllint disable
            }
            // Each page is made from its file when it comes up, with bindings to the overlay's states
            // handed in: inline components would load every set-up page's type tree with the
            // window, before its first frame, though most starts show none of them.
            readonly property string shown: overlay.cover !== "setupPage" ? overlay.cover
                                            : overlay.look.page === "allow" ? "allowStep" : "setupPage"
            onShownChanged: content.follow()
            Component.onCompleted: content.follow()
            function follow() {
                switch (content.shown) {
                case "allowedConfirmation":
                    content.setSource(Qt.resolvedUrl("SetupPage.qml"), {
                        objectName: "allowedPage",
                        setup: Qt.binding(() => overlay.setup),
                        page: "allow",
                        allowed: true,
                        artPhase: Qt.binding(() => overlay.artPhase)
                    })
                    break
                case "setupPage":
                    content.setSource(Qt.resolvedUrl("SetupPage.qml"), {
                        objectName: Qt.binding(() => overlay.look.page + "Page"),
                        setup: Qt.binding(() => overlay.setup),
                        page: Qt.binding(() => overlay.look.page),
                        artPhase: Qt.binding(() => overlay.artPhase)
                    })
                    break
                case "allowStep":
                    content.setSource(Qt.resolvedUrl("AllowStep.qml"), {
                        objectName: "allowStep",
                        setup: Qt.binding(() => overlay.setup),
                        settled: Qt.binding(() => overlay.settled),
                        supportAddress: Qt.binding(() => overlay.supportAddress),
                        artPhase: Qt.binding(() => overlay.artPhase)
                    })
                    break
                case "updatePage":
                    content.setSource(Qt.resolvedUrl("../NoticePage.qml"), {
                        objectName: "updatePage",
                        title: Qt.binding(() => overlay.updater.title),
                        message: Qt.binding(() => overlay.updater.message),
                        primaryLabel: Qt.binding(() => overlay.updater.primaryLabel),
                        primaryRun: () => overlay.updater.install(),
                        secondaryLabel: Qt.binding(() => overlay.updater.secondaryLabel),
                        secondaryRun: () => overlay.updater.later(),
                        footnote: Qt.binding(() => overlay.updater.footnote),
                        busy: Qt.binding(() => overlay.updater.busy)
                    })
                    break
                default:
                    content.source = ""
                }
            }
        }
    }

    // The page foot: the installed note and the step dots, over set-up pages and alone on the sign-in
    // step. It takes no clicks.
    Column {
        id: foot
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
}
