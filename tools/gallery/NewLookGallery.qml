// The new look's views, which the client keeps behind its switch (off), built here directly so they
// can be seen, in the current appearance: the narrow screen's new-look column (without a model, so
// signed out), its location card and address card in their states, the chip row's chips on the
// surface colour, and the account tab's list look (signed out) with its identity rows. The tests
// draw the same views over models in each state.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1640
    height: 860
    visible: false
    title: "Wren the new look"
    color: Theme.base

    component Caption: Text {
        textFormat: Text.PlainText
        font: WrenFont.micro
        color: Theme.textFaint
    }
    component Frame: Rectangle {
        default property alias content: holder.data
        property string caption
        color: Theme.base
        border.width: 1
        border.color: Theme.hairline
        clip: true
        Caption { x: 6; y: 4; text: parent.caption; z: 2 }
        Item {
            id: holder
            anchors.fill: parent
            anchors.topMargin: 18
        }
    }
    component Card: Rectangle {
        default property alias content: cardHolder.data
        width: 360
        height: cardHolder.childrenRect.height
        radius: Metrics.radiusLg
        color: Theme.surface
        Item { id: cardHolder; width: parent.width }
    }

    Row {
        x: 12
        y: 12
        spacing: 12

        Frame {
            caption: "New-look column"
            width: 390
            height: 778
            NarrowNewColumn {
                width: parent.width
                height: parent.height
                look: NarrowConnectLook { width: 390; height: 760 }
            }
        }

        Column {
            width: 360
            spacing: 8
            Caption { text: "Location card: connected at 79 ms, down, probed as slow, no location, large text" }
            Card { NarrowHomeLocationCard { width: 360; place: ({ code: "LT", title: "Lithuania", subtitle: "Vilnius · 79 ms", speed: 1, fill: 1 }) } }
            Card { NarrowHomeLocationCard { width: 360; place: ({ code: "US", title: "United States", subtitle: "Under maintenance", down: true }) } }
            Card { NarrowHomeLocationCard { width: 360; place: ({ code: "JP", title: "Japan", subtitle: "Tokyo", speed: 1, fill: 0.33, amber: true }) } }
            Card { NarrowHomeLocationCard { width: 360; place: ({ code: "", title: "Choose a location", subtitle: "" }) } }
            Card { NarrowHomeLocationCard { width: 360; largeText: true; place: ({ code: "DE", title: "Germany", subtitle: "Frankfurt", speed: 1, fill: 0.66 }) } }

            Caption { text: "Address card: the tunnel's address, another address, not known yet" }
            Card {
                NarrowHomeIpCard {
                    width: 360
                    address: "203.0.113.24"
                    addressTitle: "Your IP now"
                    badge: ({ icon: "lock", fill: "mint", fillOpacity: 0.16, ring: "mint", ringOpacity: 0.55, ink: "mint" })
                }
            }
            Card {
                NarrowHomeIpCard {
                    width: 360
                    address: "198.51.100.7"
                    addressTitle: "Current IP"
                    badge: ({ icon: "tabLocations", fill: "surfaceHi", fillOpacity: 1, ring: "hairlineHi", ringOpacity: 1, ink: "textDim" })
                }
            }
            Card {
                NarrowHomeIpCard {
                    width: 360
                    address: "Checking…"
                    addressTitle: "Current IP"
                    badge: ({ icon: "tabLocations", fill: "surfaceHi", fillOpacity: 1, ring: "hairlineHi", ringOpacity: 1, ink: "textDim" })
                }
            }

            Caption { text: "Chip row: fleet chips on the surface colour, one down" }
            Row {
                spacing: 8
                NarrowChip { newLook: true; chip: ({ name: "Frankfurt", code: "DE" }) }
                NarrowChip { newLook: true; chip: ({ name: "Chicago", code: "US", down: true }) }
            }
        }

        Frame {
            caption: "Account tab, list look, signed out"
            width: 420
            height: 778
            AccountListView { anchors.fill: parent; adapter: null }
        }

        Frame {
            caption: "Account tab, list look: identity rows (no account)"
            width: 420
            height: 300
            Column {
                width: parent.width
                ListPageTitle { width: parent.width; text: "Account" }
                IdentityRows { width: parent.width; look: AccountListLook {} }
            }
        }
    }
}
