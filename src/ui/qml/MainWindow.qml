// The main window "main": the page host over the window root, at 720 x 600 by default and at least
// (never more than the screen holds: the pages scroll inside a smaller window), the set-up and update
// overlay over it, and the window's commands with their keyboard shortcuts. A full-window page, and a
// page a section pushes over itself, keeps Tab on its own controls, and a control that takes the keyboard scrolls into view. The
// application hands the model's adapter, the updater's state and the set-up's state in; where none
// are handed in (previews), nothing covers the window.
import QtQuick
import Wren.Ui

Window {
    id: window

    required property ModelAdapter adapter
    property UpdaterState updater: idleUpdater
    property SetupState setup: readySetup

    UpdaterState {
        id: idleUpdater
    }
    SetupState {
        id: readySetup
        step: "ready"
        finished: true
    }

    objectName: "main"
    width: minimumWidth
    height: minimumHeight
    // Room is left for the window manager's frame: a title bar and borders around a window as large
    // as the whole available area would push its edge off the screen.
    minimumWidth: WindowFit.fitFramed(720, Screen.desktopAvailableWidth, 16)
    minimumHeight: WindowFit.fitFramed(600, Screen.desktopAvailableHeight, 48)
    title: windowRoot.windowTitle
    color: Theme.base

    PageHost {
        id: host
        anchors.fill: parent

        WindowRoot {
            id: windowRoot
            objectName: "root"
            anchors.fill: parent
            adapter: window.adapter
            updater: window.updater
            // The step dots alone over the window: the section's page ends above them.
            bottomReserve: setupOverlay.footRoom
        }
        // The set-up pages and the update page, over the window's content.
        SetupOverlay {
            id: setupOverlay
            objectName: "setupOverlay"
            anchors.fill: parent
            setup: window.setup
            updater: window.updater
            appPageUp: window.adapter.appPageUp
            pendingAction: window.adapter.hasPendingAction
            settled: window.adapter.settled
        }
        // The privacy disclosure, over everything while the model wants it up.
        DisclosureHost {
            adapter: window.adapter
        }
    }

    FocusKeeper {
        window: window
        fence: host.topLayer ? host.topLayer : (setupOverlay.fullPage ? setupOverlay : windowRoot.pushedPage)
    }

    // The Connection commands. Connect/Disconnect stays enabled while the tunnel is busy, titled
    // "Cancel", as the orb offers.
    Shortcut {
        objectName: "toggleConnection"
        sequence: "Ctrl+K"
        enabled: window.adapter.canToggleConnection
        property string title: Language.l(window.adapter.connectTitle)
        onActivated: window.adapter.toggleConnection()
    }
    Shortcut {
        objectName: "fastest"
        sequence: "Shift+Ctrl+F"
        enabled: window.adapter.canSelectFastest
        onActivated: window.adapter.selectFastest()
    }
    Shortcut {
        objectName: "refresh"
        sequence: "Ctrl+R"
        onActivated: window.adapter.refresh()
    }
    // The sections.
    Shortcut { sequence: "Ctrl+1"; onActivated: window.adapter.tab = ModelAdapter.Connect }
    Shortcut { sequence: "Ctrl+2"; onActivated: window.adapter.tab = ModelAdapter.Locations }
    Shortcut { sequence: "Ctrl+3"; onActivated: window.adapter.tab = ModelAdapter.Protection }
    Shortcut { sequence: "Ctrl+4"; onActivated: window.adapter.tab = ModelAdapter.Account }
    Shortcut { sequence: "Ctrl+5"; onActivated: window.adapter.tab = ModelAdapter.Skip }
    // The application.
    Shortcut {
        objectName: "settings"
        sequence: "Ctrl+,"
        onActivated: window.adapter.showSettings()
    }
    Shortcut {
        objectName: "quit"
        sequence: "Ctrl+Q"
        onActivated: window.adapter.requestQuit()
    }
}
