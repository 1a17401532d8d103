// The main window's shell: the icon rail, a hairline, and the section's page area under its toolbar
// (the connection status off the Connect section, the theme and language menus, the settings
// button). The window's title is the section's page title. The wide layout the snapshot tool's
// pictures show has the sidebar in place of the rail, a blank window title, and the section's page
// title drawn at the toolbar's leading end instead.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: shell

    required property ModelAdapter adapter
    /// Room kept clear under the section's page for what the window lays over its bottom (the
    /// set-up's step dots): the page ends above it.
    property real bottomReserve: 0
    /// The sidebar and the drawn page title in place of the icon rail.
    property bool wide: Metrics.isSnapshot()
    /// The title the window takes while the shell shows.
    readonly property string windowTitle: shell.wide ? " " : Language.l(look.pageTitle)
    /// The section's page has a page up that hides the toolbar (a pushed page).
    readonly property bool toolbarHidden: pageArea.item !== null && pageArea.item.hidesToolbar === true // qmllint disable
    /// The page the section's page has pushed over itself, else null: Tab stays on it.
    readonly property Item pushedPage: pageArea.item !== null && pageArea.item.pushedPage !== undefined ? pageArea.item.pushedPage : null // qmllint disable

    ShellLook {
        id: look
        adapter: shell.adapter
    }

    IconRail {
        id: rail
        visible: !shell.wide
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        adapter: shell.adapter
    }
    // The sidebar is made only for the wide layout, from its file (a normal run never loads it).
    Loader {
        id: sidebar
        active: shell.wide
        visible: active
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        Component.onCompleted: setSource(Qt.resolvedUrl("ShellSidebar.qml"), { adapter: Qt.binding(() => shell.adapter) })
    }

    Rectangle {
        id: railRule
        anchors { left: shell.wide ? sidebar.right : rail.right; top: parent.top; bottom: parent.bottom }
        width: 1
        color: Theme.hairline
    }

    Item {
        objectName: "toolbar"
        id: toolbar
        anchors { left: railRule.right; right: parent.right; top: parent.top }
        height: 44
        visible: !shell.toolbarHidden

        Text {
            id: drawnTitle
            objectName: "drawnTitle"
            visible: shell.wide
            x: 20
            y: 16
            text: Language.l(look.pageTitle)
            textFormat: Text.PlainText
            font: WrenFont.semibold(15)
            color: Theme.text
        }

        Row {
            objectName: "status"
            visible: look.statusShown
            anchors {
                left: shell.wide ? drawnTitle.right : parent.left
                leftMargin: shell.wide ? 14 : 16
                verticalCenter: shell.wide ? drawnTitle.verticalCenter : parent.verticalCenter
            }
            spacing: 6
            Accessible.role: Accessible.StaticText
            Accessible.name: look.statusText
            Rectangle {
                objectName: "statusDot"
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
            ThemeMenu { objectName: "themeButton" }
            LanguageMenu { objectName: "languageButton" }
            T.AbstractButton {
                id: settingsButton
                objectName: "settings"
                width: 32; height: 32
                Accessible.role: Accessible.Button
                Accessible.name: Language.l("Settings")
                onClicked: shell.adapter.showSettings()
                KitToolTip {
                    text: Language.l("Settings (Ctrl+,)")
                    shown: settingsButton.hovered
                }
                contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "gear"; size: 16; color: Theme.textDim } }
                background: FocusRing { target: settingsButton }
            }
        }
    }

    Hairline {
        id: rule
        visible: !shell.toolbarHidden
        anchors { left: railRule.right; right: parent.right; top: toolbar.bottom }
    }

    // The section's page. Each section's page owns its view-models; switching sections makes the new
    // page afresh, so a page's watches end when it is left. (Made from its file with its properties
    // handed in: a Loader makes an inline component in a context of its own.)
    Loader {
        id: pageArea
        objectName: "pageArea"
        anchors { left: railRule.right; right: parent.right; top: shell.toolbarHidden ? parent.top : rule.bottom; bottom: parent.bottom }
        anchors.bottomMargin: shell.bottomReserve

        property int shownTab: -1
        readonly property int wantedTab: shell.adapter ? shell.adapter.tab : ModelAdapter.Connect

        function fileOf(tab: int): string {
            switch (tab) {
            case ModelAdapter.Locations: return "pages/LocationsPage.qml"
            case ModelAdapter.Protection: return "pages/ProtectionPage.qml"
            case ModelAdapter.Account: return "pages/AccountPage.qml"
            case ModelAdapter.Skip: return "pages/SplitTunnelPage.qml"
            default: return "pages/ConnectPage.qml"
            }
        }
        function follow() {
            const tab = pageArea.wantedTab
            if (tab === pageArea.shownTab) return
            pageArea.shownTab = tab
            pageArea.setSource(Qt.resolvedUrl(pageArea.fileOf(tab)), { adapter: shell.adapter, title: look.pageTitle })
        }

        onWantedTabChanged: pageArea.follow()
        Component.onCompleted: pageArea.follow()
    }
}
