// The settings window: 440 wide, as tall as its form. The application hands it the model's adapter
// and the desktop services. Each time it is shown it reads the autostart entry and the tunnel afresh;
// when it regains the focus it reads them again but keeps a refusal it shows.
import QtQuick
import Wren.Ui

Window {
    id: window

    property ModelAdapter adapter: null
    property SettingsDesktop desktop: null

    width: 440
    height: view.implicitHeight
    minimumWidth: 440
    maximumWidth: 440
    minimumHeight: view.implicitHeight
    maximumHeight: view.implicitHeight
    title: Language.l("Settings")
    color: Theme.base
    onVisibleChanged: if (visible) view.look.reload()
    onActiveChanged: if (active) view.look.refresh()

    SettingsView {
        id: view
        anchors.fill: parent
        adapter: window.adapter
        desktop: window.desktop
    }
}
