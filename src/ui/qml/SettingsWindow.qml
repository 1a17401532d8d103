// The settings window: 440 wide, as tall as its form where the screen holds it. The application hands
// it the model's adapter and the desktop services. Each time it is shown it reads the autostart entry
// and the tunnel afresh; when it regains the focus it reads them again but keeps a refusal it shows.
// The form starts at the window's top and scrolls when the window is shorter than it (a note that
// appears as the window opens, a window manager that keeps the first size). Escape and Ctrl+W close it.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Window {
    id: window

    property ModelAdapter adapter: null
    property SettingsDesktop desktop: null

    width: 440
    height: WindowFit.fit(view.implicitHeight, Screen.desktopAvailableHeight)
    minimumWidth: 440
    maximumWidth: 440
    minimumHeight: Math.min(view.implicitHeight, 320)
    title: Language.l("Settings")
    color: Theme.base
    onVisibleChanged: if (visible) view.look.reload()
    onActiveChanged: if (active) view.look.refresh()

    Shortcut { objectName: "closeSettings"; sequence: "Escape"; onActivated: window.close() }
    Shortcut { sequence: "Ctrl+W"; onActivated: window.close() }

    Flickable {
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: view.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollIndicator.vertical: KitScrollIndicator {}

        SettingsView {
            id: view
            objectName: "settingsView"
            width: parent.width
            height: Math.max(implicitHeight, window.height)
            adapter: window.adapter
            desktop: window.desktop
        }
    }
}
