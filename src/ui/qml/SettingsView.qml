// The settings window's content: one grouped form, 440 wide with 8 points free below it, in three
// sections: the connection's protection, the desktop (open at login, tray icon, taskbar entry, what
// quitting does, appearance) and the packet size. Every change takes effect at once; the rules live
// in SettingsLook.
pragma ComponentBehavior: Bound

import QtQuick
import Wren.Ui

Rectangle {
    id: view

    property ModelAdapter adapter: null
    property SettingsDesktop desktop: null
    readonly property alias look: look

    implicitWidth: 440
    implicitHeight: form.implicitHeight + 8
    color: Theme.base

    SettingsLook {
        id: look
        adapter: view.adapter
        desktop: view.desktop
    }

    component SectionTitle: Text {
        required property string label
        leftPadding: 4
        topPadding: 12
        bottomPadding: 6
        text: Language.l(label)
        textFormat: Text.PlainText
        font: WrenFont.semibold(13)
        color: Theme.textDim
        Accessible.role: Accessible.Heading
    }
    component Note: Text {
        required property string note
        property color tint: Theme.textDim
        width: parent ? parent.width : 0
        text: Language.l(note)
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: tint
        wrapMode: Text.Wrap
    }
    component Group: Rectangle {
        default property alias rows: rowsColumn.data
        width: form.width
        implicitHeight: rowsColumn.implicitHeight + 16
        radius: 10
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairline
        Column {
            id: rowsColumn
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 6
        }
    }
    component PickerRow: Column {
        id: pickerRow
        required property string label
        property var options: []
        property int selected: 0
        signal chose(int index)
        width: parent ? parent.width : 0
        // Set apart from the note that may end the row above.
        topPadding: 8
        spacing: 6
        Text {
            text: Language.l(pickerRow.label)
            textFormat: Text.PlainText
            font: WrenFont.body
            color: Theme.text
            opacity: pickerRow.enabled ? 1 : 0.5
        }
        AdaptivePicker {
            width: pickerRow.width
            options: pickerRow.options
            selected: pickerRow.selected
            onChose: index => pickerRow.chose(index)
        }
    }

    Column {
        id: form
        x: 12
        width: view.width - 24
        spacing: 0

        SectionTitle { label: "Connection" }
        Group {
            SwitchToggle {
                objectName: "killSwitch"
                width: parent.width
                text: "Kill switch"
                checked: look.killSwitch
                onToggled: on => look.killSwitch = on
            }
            Note { note: "No traffic leaves the computer while the tunnel is down." }
            SwitchToggle {
                objectName: "onDemand"
                width: parent.width
                text: "Connect on demand"
                checked: look.onDemand
                onToggled: on => look.onDemand = on
            }
            SwitchToggle {
                objectName: "autoConnect"
                width: parent.width
                text: "Connect when Wren opens"
                checked: look.autoConnect
                onToggled: on => look.autoConnect = on
            }
            SwitchToggle {
                objectName: "blockLan"
                width: parent.width
                text: "Block local network"
                checked: look.blockLan
                enabled: look.blockLanEnabled
                onToggled: on => look.blockLan = on
            }
            Note {
                objectName: "killSwitchNote"
                visible: look.killSwitchNote
                note: "Turn on the kill switch to change this."
            }
        }

        SectionTitle { label: "Computer" }
        Group {
            SwitchToggle {
                objectName: "launchAtLogin"
                width: parent.width
                text: "Open at login"
                checked: look.launchAtLogin
                onToggled: on => look.launchAtLogin = on
            }
            Note {
                objectName: "loginError"
                visible: look.loginError.length > 0
                note: look.loginError
                tint: Theme.rose
            }
            SwitchToggle {
                objectName: "showMenuBar"
                width: parent.width
                text: "Show in tray"
                checked: look.showMenuBar
                enabled: look.showMenuBarEnabled
                onToggled: on => look.showMenuBar = on
            }
            SwitchToggle {
                objectName: "showInDock"
                width: parent.width
                text: "Show in taskbar"
                checked: look.showInDock
                onToggled: on => look.showInDock = on
            }
            Note {
                objectName: "dockNote"
                visible: look.dockNote
                note: "Wren stays in the tray while its taskbar entry is hidden."
            }
            SwitchToggle {
                objectName: "keepVpnOnQuit"
                width: parent.width
                text: "Keep VPN on after quitting Wren"
                checked: look.keepVpnOnQuit
                onToggled: on => look.keepVpnOnQuit = on
            }
            Note { objectName: "quitNote"; note: look.quitNote }
            PickerRow {
                objectName: "appearance"
                label: "Appearance"
                options: look.appearanceOptions
                selected: look.appearance
                onChose: index => look.appearance = index
            }
        }

        SectionTitle { label: "Advanced" }
        Group {
            PickerRow {
                objectName: "packetSize"
                label: "Packet size"
                options: look.packetSizeOptions
                selected: look.packetSize
                enabled: look.packetSizeEnabled
                onChose: index => look.packetSize = index
            }
            Note {
                objectName: "packetSizeNote"
                visible: !look.packetSizeEnabled
                note: "Disconnect to change"
                tint: Theme.amber
            }
        }
    }
}
