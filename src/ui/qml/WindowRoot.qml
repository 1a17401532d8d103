// The main window's content: the page of the model's notice, else the closable sign-in page while
// signed out with an action pending, else the shell. Which one shows is the view-model's rule; each
// page fades in and out over 0.2 s.
import QtQuick
import Wren.Ui

Item {
    id: root

    required property ModelAdapter adapter
    /// The window's title: the shell's while it shows, else the product's name.
    readonly property string windowTitle: rootLook.content === WindowRootLook.Shell && shellView.item !== null
                                          ? (shellView.item as Shell).windowTitle : Language.l("Wren VPN")

    WindowRootLook {
        id: rootLook
        adapter: root.adapter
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
    // (Loaders, whose pages stay in the object tree where lookups by name find them; the components
    // they make read this file's ids, which a bound component could not give to a Loader in Qt 6.4.)
    Loader {
        id: shellView
        anchors.fill: parent
        visible: rootLook.content === WindowRootLook.Shell
        active: visible || item !== null
        sourceComponent: Shell {
            objectName: "shell"
            adapter: root.adapter // qmllint disable unqualified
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
        sourceComponent: SignInPage {
            look: root.adapter && root.adapter.signInLook ? root.adapter.signInLook : idleSignIn // qmllint disable unqualified
        }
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
        sourceComponent: NoticePage {
            title: rootLook.title // qmllint disable unqualified
            message: rootLook.message // qmllint disable unqualified
            footnote: rootLook.footnote // qmllint disable unqualified
            primaryLabel: rootLook.primaryLabel // qmllint disable unqualified
            primaryRun: () => rootLook.primary()
            secondaryLabel: rootLook.secondaryLabel // qmllint disable unqualified
            secondaryRun: () => rootLook.dismiss()
            // Every notice this page shows can be dismissed.
            onClose: () => rootLook.dismiss() // qmllint disable
            destructive: rootLook.destructive // qmllint disable unqualified
            busy: rootLook.busy // qmllint disable unqualified
        }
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
        sourceComponent: GatePage {
            badge: rootLook.badge // qmllint disable unqualified
            badgeTint: rootLook.badgeTint === "amber" ? Theme.amber : Theme.mint // qmllint disable unqualified
            title: rootLook.title // qmllint disable unqualified
            message: rootLook.message // qmllint disable unqualified
            detail: rootLook.detail // qmllint disable unqualified
            actionLabel: rootLook.primaryLabel // qmllint disable unqualified
            actionRun: () => rootLook.primary()
            footnote: rootLook.footnote // qmllint disable unqualified
        }
    }

    // The device-limit page, made afresh each time the notice comes up (it asks for the list then).
    Repeater {
        model: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.DeviceLimitPage
               && root.adapter !== null ? 1 : 0
        DeviceLimitView {
            objectName: "deviceLimit"
            width: root.width // qmllint disable unqualified
            height: root.height // qmllint disable unqualified
            adapter: root.adapter // qmllint disable unqualified
        }
    }
}
