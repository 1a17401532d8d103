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
            WideEyebrow { label: "Protection" }
            Row {
                spacing: 10
                WideIconTile { symbol: "shield" }
                WideIconTile { symbol: "shield"; on: true }
                WideIconTile { symbol: "gear"; size: 32 }
            }
            Caption { text: "Pill buttons: solid, outline, disabled" }
            Row {
                spacing: 8
                WidePillButton { text: "Connect" }
                WidePillButton { text: "Details"; solid: false }
                WidePillButton { text: "Disabled"; enabled: false }
                WidePillButton { text: "Pressed"; down: true }
            }
            Caption { text: "Tags" }
            Row {
                spacing: 8
                WideTag { label: "Fastest" }
                WideTag { label: "Favourite"; symbol: "check"; tint: Theme.mint; fill: Qt.alpha(Theme.mint, 0.12) }
                WideTag { label: "Busy"; tint: Theme.amber; fill: Qt.alpha(Theme.amber, 0.12) }
            }
            Caption { text: "Switches: on, off, disabled" }
            Row {
                spacing: 16
                WideSwitch { title: "Kill switch"; isOn: true }
                WideSwitch { title: "Kill switch"; isOn: false }
                WideSwitch { title: "Kill switch"; isOn: true; enabled: false }
            }
            Caption { text: "Cards: plain, active; list rows" }
            WideCard {
                width: 380; height: 110
                Column {
                    x: 12; y: 6; width: 356
                    WideListRow { width: 356; symbol: "gear"; title: "Language"; value: "English" }
                    WideListRow { width: 356; symbol: "shield"; title: "Devices" }
                }
            }
            WideCard {
                width: 380; height: 60; active: true
                WideListRow { x: 12; y: 6; width: 356; symbol: "globe"; title: "Location"; value: "A value long enough to be cut short on its one line" }
            }
            Caption { text: "Round flags (26, 40, no flag), signal bars (40, 120, 300 ms)" }
            Row {
                spacing: 10
                WideRoundFlag { code: "DE" }
                WideRoundFlag { code: "JP"; size: 40 }
                WideRoundFlag { code: "zz" }
                SignalBars { ms: 40 }
                SignalBars { ms: 120 }
                SignalBars { ms: 300 }
            }
        }

        // A page column in a narrow frame.
        Rectangle {
            width: 300; height: 420
            color: Theme.hairline
            WidePageColumn {
                anchors.fill: parent
                anchors.margins: 1
                WideEyebrow { label: "Column 250 of 298" }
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
