// The main window's content: the page of the model's notice, else the closable sign-in page while
// signed out with an action pending, else the shell. Which one shows is the view-model's rule.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: root

    required property ModelAdapter adapter

    WindowRootLook {
        id: look
        adapter: root.adapter
    }

    Component.onCompleted: look.appeared()

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    Shell {
        objectName: "shell"
        anchors.fill: parent
        visible: look.content === WindowRootLook.Shell
        adapter: root.adapter
    }

    Loader {
        objectName: "signIn"
        anchors.fill: parent
        active: look.content === WindowRootLook.SignIn && root.adapter !== null && root.adapter.signInLook !== null
        opacity: active ? 1 : 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        sourceComponent: SignInPage {
            look: root.adapter.signInLook
        }
    }

    Loader {
        objectName: "notice"
        anchors.fill: parent
        active: look.content === WindowRootLook.Notice && look.page === WindowRootLook.NoticePage
        opacity: active ? 1 : 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        sourceComponent: NoticePage {
            title: look.title
            message: look.message
            footnote: look.footnote
            primaryLabel: look.primaryLabel
            primaryRun: () => look.primary()
            secondaryLabel: look.secondaryLabel
            secondaryRun: () => look.dismiss()
            onClose: look.closable ? () => look.dismiss() : null // qmllint disable
            destructive: look.destructive
            busy: look.busy
        }
    }

    Loader {
        objectName: "gate"
        anchors.fill: parent
        active: look.content === WindowRootLook.Notice && look.page === WindowRootLook.GatePage
        opacity: active ? 1 : 0
        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } // qmllint disable
        }
        sourceComponent: GatePage {
            badge: look.badge
            badgeTint: look.badgeTint === "amber" ? Theme.amber : Theme.mint
            title: look.title
            message: look.message
            detail: look.detail
            actionLabel: look.primaryLabel
            actionRun: () => look.primary()
            footnote: look.footnote
        }
    }
}
