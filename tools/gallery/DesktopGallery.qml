// The desktop page kit, the location rows' pieces, the disclosure page and the settings form, in the
// current appearance. The pages are drawn without a model here (their defaults); the tests draw them
// over models in each state.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren desktop pages"
    color: Theme.base

    component Caption: Text {
        textFormat: Text.PlainText
        font: WrenFont.micro
        color: Theme.textFaint
    }

    Row {
        x: 16; y: 16
        spacing: 24

        // The kit.
        Column {
            width: 380
            spacing: 10
            Caption { text: "Eyebrow, icon tiles (off, on, 32)" }
            MacEyebrow { label: "Protection" }
            Row {
                spacing: 10
                MacIconTile { symbol: "shield" }
                MacIconTile { symbol: "shield"; on: true }
                MacIconTile { symbol: "gear"; size: 32 }
            }
            Caption { text: "Pill buttons: solid, outline, disabled" }
            Row {
                spacing: 8
                MacPillButton { text: "Connect" }
                MacPillButton { text: "Details"; solid: false }
                MacPillButton { text: "Disabled"; enabled: false }
                MacPillButton { text: "Pressed"; down: true }
            }
            Caption { text: "Tags" }
            Row {
                spacing: 8
                MacTag { label: "Fastest" }
                MacTag { label: "Favourite"; symbol: "check"; tint: Theme.mint; fill: Qt.alpha(Theme.mint, 0.12) }
                MacTag { label: "Busy"; tint: Theme.amber; fill: Qt.alpha(Theme.amber, 0.12) }
            }
            Caption { text: "Switches: on, off, disabled" }
            Row {
                spacing: 16
                MacSwitch { title: "Kill switch"; isOn: true }
                MacSwitch { title: "Kill switch"; isOn: false }
                MacSwitch { title: "Kill switch"; isOn: true; enabled: false }
            }
            Caption { text: "Cards: plain, active; list rows" }
            MacCard {
                width: 380; height: 110
                Column {
                    x: 12; y: 6; width: 356
                    MacListRow { width: 356; symbol: "gear"; title: "Language"; value: "English" }
                    MacListRow { width: 356; symbol: "shield"; title: "Devices" }
                }
            }
            MacCard {
                width: 380; height: 60; active: true
                MacListRow { x: 12; y: 6; width: 356; symbol: "globe"; title: "Location"; value: "A value long enough to be cut short on its one line" }
            }
            Caption { text: "Round flags (26, 40, no flag), signal bars (40, 120, 300 ms)" }
            Row {
                spacing: 10
                MacRoundFlag { code: "DE" }
                MacRoundFlag { code: "JP"; size: 40 }
                MacRoundFlag { code: "zz" }
                SignalBars { ms: 40 }
                SignalBars { ms: 120 }
                SignalBars { ms: 300 }
            }
        }

        // A page column in a narrow frame.
        Rectangle {
            width: 300; height: 420
            color: Theme.hairline
            MacPageColumn {
                anchors.fill: parent
                anchors.margins: 1
                MacEyebrow { label: "Column 250 of 298" }
                Rectangle { width: parent.width; height: 80; radius: 16; color: Theme.surface }
            }
        }

        // The disclosure page.
        Rectangle {
            width: 520; height: 940
            color: Theme.hairline
            DisclosureView { anchors.fill: parent; anchors.margins: 1 }
        }

        // The settings form.
        Rectangle {
            width: 442; height: view.implicitHeight + 2
            color: Theme.hairline
            SettingsView { id: view; x: 1; y: 1; width: 440 }
        }
    }
}
