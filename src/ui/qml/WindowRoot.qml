// The main window's content: the page of the model's notice, else the closable sign-in page while
// signed out with an action pending, else the shell. Which one shows is the view-model's rule; each
// page fades in and out over 0.2 s.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: root

    required property ModelAdapter adapter
    /// The window's title: the shell's while it shows, else the product's name.
    readonly property string windowTitle: rootLook.content === WindowRootLook.Shell ? shellView.windowTitle
                                                                                   : Language.l("Wren VPN")

    WindowRootLook {
        id: rootLook
        adapter: root.adapter
    }
    // Stands in for the application's sign-in view-model where none is handed in (previews).
    SignInLook {
        id: idleSignIn
    }

    Component.onCompleted: rootLook.appeared()

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    Shell {
        id: shellView
        objectName: "shell"
        anchors.fill: parent
        visible: rootLook.content === WindowRootLook.Shell
        adapter: root.adapter
    }

    SignInPage {
        objectName: "signInPage"
        anchors.fill: parent
        look: root.adapter && root.adapter.signInLook ? root.adapter.signInLook : idleSignIn
        opacity: rootLook.content === WindowRootLook.SignIn && root.adapter !== null ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
    }

    NoticePage {
        objectName: "notice"
        anchors.fill: parent
        opacity: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.NoticePage ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        title: rootLook.title
        message: rootLook.message
        footnote: rootLook.footnote
        primaryLabel: rootLook.primaryLabel
        primaryRun: () => rootLook.primary()
        secondaryLabel: rootLook.secondaryLabel
        secondaryRun: () => rootLook.dismiss()
        // Every notice this page shows can be dismissed.
        onClose: () => rootLook.dismiss() // qmllint disable
        destructive: rootLook.destructive
        busy: rootLook.busy
    }

    GatePage {
        objectName: "gate"
        anchors.fill: parent
        opacity: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.GatePage ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        badge: rootLook.badge
        badgeTint: rootLook.badgeTint === "amber" ? Theme.amber : Theme.mint
        title: rootLook.title
        message: rootLook.message
        detail: rootLook.detail
        actionLabel: rootLook.primaryLabel
        actionRun: () => rootLook.primary()
        footnote: rootLook.footnote
    }

    // The device-limit page, made afresh each time the notice comes up (it asks for the list then).
    Repeater {
        model: rootLook.content === WindowRootLook.Notice && rootLook.page === WindowRootLook.DeviceLimitPage
               && root.adapter !== null ? 1 : 0
        DeviceLimitView {
            objectName: "deviceLimit"
            width: root.width
            height: root.height
            adapter: root.adapter
        }
    }
}
