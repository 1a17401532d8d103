// The main window's content: the page of the model's notice, else the closable sign-in page while
// signed out with an action pending, else the shell. Which one shows is the view-model's rule; each
// page fades in and out over 0.2 s.
import QtQuick
import Wren.Ui

Item {
    id: root

    required property ModelAdapter adapter
    /// The updater whose work the update gate shows; none in previews.
    property UpdaterState updater: null
    /// Room the shell's page keeps clear at the bottom (see Shell).
    property real bottomReserve: 0
    /// The window's title: the shell's while it shows, else the product's name.
    readonly property string windowTitle: rootLook.content === WindowRootLook.Shell && shellView.item !== null
                                          ? (shellView.item as Shell).windowTitle : Language.l("Wren VPN")
    /// The page a section has pushed over itself while the shell shows, else null.
    readonly property Item pushedPage: rootLook.content === WindowRootLook.Shell && shellView.item !== null
                                       ? (shellView.item as Shell).pushedPage : null

    WindowRootLook {
        id: rootLook
        adapter: root.adapter
        updater: root.updater
    }
    // Stands in for the application's sign-in view-model where none is handed in (previews).
    SignInLook {
        id: idleSignIn
    }

    // Each time the window comes on screen (first shown, or shown again from the tray) the section
    // starts at Connect.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: if (root.onScreen) rootLook.appeared()
    Component.onCompleted: rootLook.appeared()

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    // Each page is made the first time it shows and then kept (hidden while another shows), so the
    // window's first frame makes only the page it shows, and a page keeps its state across a notice.
    // (Loaders, whose pages stay in the object tree where lookups by name find them.) The pages the
    // shell does not need are made from their files, with bindings to this file's states handed in:
    // an inline component would load its page's whole type tree with this file, before the first
    // frame, even when the page never shows.
    Loader {
        id: shellView
        anchors.fill: parent
        visible: rootLook.content === WindowRootLook.Shell
        active: visible || item !== null
        sourceComponent: Shell {
            objectName: "shell"
            adapter: root.adapter // qmllint disable unqualified
            bottomReserve: root.bottomReserve // qmllint disable unqualified
        }
    }

    Loader {
        objectName: "signInPage"
        anchors.fill: parent
        // The page takes the keyboard (Escape) when it is made, as it did when it was always built.
        focus: true
        opacity: rootLook.content === WindowRootLook.SignIn && root.adapter !== null ? 1 : 0
        visible: opacity > 0
        active: visible || item !== null
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        Component.onCompleted: setSource(Qt.resolvedUrl("signin/SignInPage.qml"), {
            look: Qt.binding(() => root.adapter && root.adapter.signInLook ? root.adapter.signInLook : idleSignIn)
        })
    }

    Loader {
        objectName: "notice"
        anchors.fill: parent
        opacity: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.NoticePage ? 1 : 0
        visible: opacity > 0
        active: visible || item !== null
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        Component.onCompleted: setSource(Qt.resolvedUrl("NoticePage.qml"), {
            title: Qt.binding(() => rootLook.title),
            message: Qt.binding(() => rootLook.message),
            footnote: Qt.binding(() => rootLook.footnote),
            primaryLabel: Qt.binding(() => rootLook.primaryLabel),
            primaryRun: () => rootLook.primary(),
            secondaryLabel: Qt.binding(() => rootLook.secondaryLabel),
            secondaryRun: () => rootLook.dismiss(),
            // Every notice this page shows can be dismissed.
            onClose: () => rootLook.dismiss(),
            destructive: Qt.binding(() => rootLook.destructive),
            busy: Qt.binding(() => rootLook.busy)
        })
    }

    Loader {
        objectName: "gate"
        anchors.fill: parent
        opacity: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.GatePage ? 1 : 0
        visible: opacity > 0
        active: visible || item !== null
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        Component.onCompleted: setSource(Qt.resolvedUrl("GatePage.qml"), {
            badge: Qt.binding(() => rootLook.badge),
            badgeTint: Qt.binding(() => rootLook.badgeTint === "amber" ? Theme.amber : Theme.mint),
            title: Qt.binding(() => rootLook.title),
            message: Qt.binding(() => rootLook.message),
            detail: Qt.binding(() => rootLook.detail),
            actionLabel: Qt.binding(() => rootLook.primaryLabel),
            actionRun: () => rootLook.primary(),
            busy: Qt.binding(() => rootLook.working),
            footnote: Qt.binding(() => rootLook.footnote)
        })
    }

    // The device-limit page, made afresh each time the notice comes up (it asks for the list then).
    Loader {
        anchors.fill: parent
        active: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.DeviceLimitPage
                && root.adapter !== null
        Component.onCompleted: setSource(Qt.resolvedUrl("account/DeviceLimitView.qml"), {
            objectName: "deviceLimit",
            adapter: Qt.binding(() => root.adapter)
        })
    }
}
