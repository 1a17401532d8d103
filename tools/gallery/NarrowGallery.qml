// The gallery of the narrow-layout screens, in the current appearance: the pieces in each of their
// states (outcome cards, location rows, address badges, server tiles, chips), and each screen at a
// narrow and a regular width (drawn without a model here, so in their signed-out, empty states; the
// tests draw their rules over models).
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 2000
    height: 2180
    visible: false
    title: "Wren the narrow-layout screens"
    color: Theme.base

    component Caption: Text {
        textFormat: Text.PlainText
        font: WrenFont.micro
        color: Theme.textFaint
    }
    component Frame: Rectangle {
        color: "transparent"
        border.width: 1
        border.color: Theme.hairline
        clip: true
    }

    Row {
        x: 16
        y: 16
        spacing: 16

        Column {
            width: 360
            spacing: 8
            Caption { text: "Password check: found, not found, failed" }
            NarrowPasswordCard { width: 360; outcome: 0; message: "Found in 1,234,567 leaks. Stop using it and change it everywhere." }
            NarrowPasswordCard { width: 360; outcome: 1; message: "Not found in known leaks." }
            NarrowPasswordCard { width: 360; outcome: 2; message: "Could not check. Try again in a minute." }

            Caption { text: "Location rows: selected, favourite with bars, may fail, down" }
            NarrowLocationRow {
                width: 360
                row: ({ id: "lt", code: "LT", name: "Lithuania", second: "Vilnius", highlighted: true, mark: "selected", star: true, favourite: false })
            }
            NarrowLocationRow {
                width: 360
                row: ({ id: "de", code: "DE", name: "Germany", second: "Frankfurt", mark: "bars", grade: 0, barsOpacity: 1, star: true, favourite: true })
            }
            NarrowLocationRow {
                width: 360
                row: ({ id: "fr", code: "FR", name: "France", second: "May not work on your network", warning: true, mark: "bars", grade: 2, barsOpacity: 1, star: true })
            }
            NarrowLocationRow {
                width: 360
                row: ({ id: "us", code: "US", name: "United States", second: "Under maintenance", warning: true, mark: "down" })
            }

            Caption { text: "Address badge: the tunnel's address, another address" }
            Row {
                spacing: 12
                NarrowIpBadge { badge: ({ icon: "lock", fill: "mint", fillOpacity: 0.16, ring: "mint", ringOpacity: 0.55, ink: "mint" }) }
                NarrowIpBadge { badge: ({ icon: "tabLocations", fill: "surfaceHi", fillOpacity: 1, ring: "hairlineHi", ringOpacity: 1, ink: "textDim" }) }
            }
        }

        Column {
            width: 360
            spacing: 8
            Caption { text: "Server tile: connected at 79 ms, down, probed as slow, no location" }
            NarrowServerTile { width: 360; tile: ({ code: "LT", title: "Lithuania", subtitle: "Vilnius", speed: 2, fill: 1, ms: 79 }) }
            NarrowServerTile { width: 360; inPanel: true; tile: ({ code: "DE", title: "Germany", subtitle: "Under maintenance", down: true }) }
            NarrowServerTile { width: 360; tile: ({ code: "JP", title: "Japan", subtitle: "Tokyo", speed: 1, fill: 0.33, amber: true }) }
            NarrowServerTile { width: 360; tile: ({ code: "", title: "Choose a location", subtitle: "" }) }

            Caption { text: "Chips: current, down; country chips, a long name" }
            Row {
                spacing: 8
                NarrowChip { chip: ({ name: "Vilnius", code: "LT", current: true }) }
                NarrowChip { chip: ({ name: "Munich", code: "DE", down: true }) }
            }
            Row {
                spacing: 8
                NarrowChip { city: false; chip: ({ name: "Netherlands", code: "NL" }) }
                NarrowChip { city: false; chip: ({ name: "Bosnia and Herzegovina", code: "BA", down: true }) }
            }
            NarrowChip { city: false; wide: true; width: 360; chip: ({ name: "Japan", code: "JP" }) }
        }

        Column {
            spacing: 16
            Row {
                spacing: 16
                Frame { width: 390; height: 700; NarrowConnectView { anchors.fill: parent } }
                Frame { width: 610; height: 700; NarrowConnectView { anchors.fill: parent } }
            }
            Row {
                spacing: 16
                Frame { width: 390; height: 700; NarrowConnectView { anchors.fill: parent; look.quiet: true } }
                Frame { width: 390; height: 700; NarrowProtectionView { anchors.fill: parent; showAdvanced: true } }
            }
            Row {
                spacing: 16
                Frame { width: 390; height: 700; NarrowLocationsView { anchors.fill: parent } }
                Frame { width: 390; height: 700; NarrowSettingsTab { anchors.fill: parent } }
                Frame {
                    width: 390; height: 700
                    Column {
                        width: parent.width
                        NarrowPasswordCheck { width: parent.width }
                        Item { width: 1; height: 24 }
                        NarrowSkipSites { width: parent.width }
                    }
                }
            }
        }
    }
}
