// The gallery of the locations, protection and split-tunnel pages, in the current appearance: each
// page wide and narrow (drawn without a model here, so in their signed-out, empty states; the tests
// draw them over models), and the components whose states the pages only reach with a model: location
// cards, the shield at rest and turning, feature tiles and list rows.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 1460
    visible: false
    title: "Wren the locations, protection and split-tunnel pages"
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
        x: 16; y: 16
        spacing: 16

        // The components.
        Column {
            width: 300
            spacing: 8
            Caption { text: "Location cards: selected, may fail, bars, offline with a reason, back soon" }
            LocationCard {
                width: 300
                card: ({ name: "Lithuania", flagCode: "LT", stateText: "Vilnius", online: true, selected: true, mark: "check", opacity: 1 })
            }
            LocationCard {
                width: 300
                card: ({ name: "Germany", flagCode: "DE", stateText: "May not work on your network", online: true, warns: true, mark: "bars", grade: 1, gradeAlpha: 1, opacity: 1 })
            }
            LocationCard {
                width: 300
                card: ({ name: "Japan", flagCode: "JP", stateText: "Tokyo", online: true, mark: "bars", grade: 0, gradeAlpha: 1, opacity: 1 })
            }
            LocationCard {
                width: 300
                card: ({ name: "United States", flagCode: "US", stateText: "Under maintenance", online: false, warns: true, mark: "backSoon", opacity: 0.72 })
            }
            LocationCard {
                width: 300
                card: ({ name: "France", flagCode: "FR", stateText: "Back soon", online: false, warns: true, mark: "backSoon", opacity: 0.72 })
            }
            Caption { text: "Shield at rest and turning; split emblem" }
            Row {
                spacing: 16
                ShieldEmblem { size: 64 }
                ShieldEmblem { size: 96; spinning: true }
                SplitEmblem { size: 64 }
            }
            Caption { text: "Feature tiles: on, disabled; a list row" }
            Row {
                spacing: 8
                FeatureTile { width: 146; symbol: "trackers"; title: "Block trackers and malware"; line: "Known tracker and malware domains are stopped inside the tunnel"; isOn: true }
                FeatureTile { width: 146; symbol: "printer"; title: "Local network access"; line: "Turn on the kill switch to change this"; enabledTile: false }
            }
            WideCard {
                width: 300; height: 57
                SkipRow { y: 1; width: 300; entry: "a-very-long-subdomain.of.a.bank.example.com"; kind: "Website" }
            }
        }

        // The pages: wide (two columns of tiles, the wide heroes) and narrow.
        Column {
            spacing: 16
            Row {
                spacing: 16
                Frame { width: 776; height: 464; LocationsPage { anchors.fill: parent; adapter: null; title: "Locations" } }
                Frame { width: 776; height: 464; ProtectionPage { anchors.fill: parent; adapter: null; title: "Protection" } }
            }
            Row {
                spacing: 16
                Frame { width: 776; height: 464; SplitTunnelPage { anchors.fill: parent; adapter: null; title: "Split tunnel" } }
                Frame { width: 380; height: 464; LocationsPage { anchors.fill: parent; adapter: null; title: "Locations" } }
                Frame { width: 380; height: 464; ProtectionPage { anchors.fill: parent; adapter: null; title: "Protection" } }
            }
            Row {
                spacing: 16
                Frame { width: 380; height: 464; SplitTunnelPage { anchors.fill: parent; adapter: null; title: "Split tunnel" } }
            }
        }
    }
}
