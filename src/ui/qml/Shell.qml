// The main window's shell: the section's page area with its toolbar (the connection status off the
// Connect section, the theme and language menus, the settings button) and the account footer. The
// window's title is the section's page title.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: shell

    required property ModelAdapter adapter

    ShellLook {
        id: look
        adapter: shell.adapter
    }

    Item {
        objectName: "toolbar"
        id: toolbar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 44

        Row {
            objectName: "status"
            visible: look.statusShown
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 6
            Accessible.role: Accessible.StaticText
            Accessible.name: look.statusText
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7; height: 7; radius: 3.5
                color: Theme[look.statusColour]
            }
            Text {
                objectName: "statusText"
                text: Language.l(look.statusText)
                textFormat: Text.PlainText
                font: WrenFont.regular(12)
                color: Theme.textDim
            }
        }

        Row {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 4
            ThemeMenu {}
            LanguageMenu {}
            T.AbstractButton {
                id: settingsButton
                objectName: "settings"
                width: 32; height: 32
                Accessible.role: Accessible.Button
                Accessible.name: Language.l("Settings")
                T.ToolTip.text: Language.l("Settings (Ctrl+,)")
                T.ToolTip.visible: hovered
                onClicked: shell.adapter.showSettings()
                contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "gear"; size: 16; color: Theme.textDim } }
                background: FocusRing { target: settingsButton }
            }
        }
    }

    Hairline {
        id: rule
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom }
    }

    // The section's page. Each section's page owns its view-models; switching sections makes the new
    // page afresh, so a page's watches end when it is left.
    Loader {
        id: pageArea
        objectName: "pageArea"
        anchors { left: parent.left; right: parent.right; top: rule.bottom; bottom: footer.top }
        sourceComponent: {
            switch (shell.adapter ? shell.adapter.tab : ModelAdapter.Connect) {
            case ModelAdapter.Locations: return locationsPage
            case ModelAdapter.Protection: return protectionPage
            case ModelAdapter.Account: return accountPage
            case ModelAdapter.Skip: return splitTunnelPage
            default: return connectPage
            }
        }
    }
    Component { id: connectPage; ConnectPage { adapter: shell.adapter; title: look.pageTitle } } // qmllint disable unqualified
    Component { id: locationsPage; LocationsPage { adapter: shell.adapter; title: look.pageTitle } } // qmllint disable unqualified
    Component { id: protectionPage; ProtectionPage { adapter: shell.adapter; title: look.pageTitle } } // qmllint disable unqualified
    Component { id: accountPage; AccountPage { adapter: shell.adapter; title: look.pageTitle } } // qmllint disable unqualified
    Component { id: splitTunnelPage; SplitTunnelPage { adapter: shell.adapter; title: look.pageTitle } } // qmllint disable unqualified

    T.AbstractButton {
        id: footer
        objectName: "accountFooter"
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: 10; bottomMargin: 12 }
        width: 240
        height: 40
        Accessible.role: Accessible.Button
        Accessible.name: Language.l(look.accountText)
        onClicked: look.account()
        contentItem: Row {
            spacing: 10
            leftPadding: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 28; height: 28; radius: 14
                color: Qt.alpha(Theme.text, 0.1)
                Text {
                    anchors.centerIn: parent
                    text: look.accountInitial
                    textFormat: Text.PlainText
                    font: WrenFont.semibold(12)
                    color: Theme.text
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: footer.width - 54
                text: shell.adapter && shell.adapter.signedIn ? look.accountText : Language.l(look.accountText)
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font: WrenFont.medium(12)
                color: Theme.text
            }
        }
        background: Rectangle {
            radius: 8
            color: footer.hovered ? Qt.alpha(Theme.text, 0.05) : "transparent"
            FocusRing { target: footer; anchors.fill: parent }
        }
    }
}
