// The new-look column of the narrow connect screen: the hero, the clock line (its room kept while it
// is empty), then the connection card (the location card, a hairline, the address card) and the chip
// row without the selected server. When it fits it is centred in the height, the hero lowered over the
// empty clock line while nothing runs; otherwise it starts at the top and scrolls with its screen.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: column

    required property NarrowConnectLook look
    property bool largeText: false
    readonly property var shape: column.look.newColumn
    readonly property real gap: column.shape.gap ?? 10
    /// The column fits the offered height and fills it.
    readonly property bool fill: stack.implicitHeight + 16 <= column.height

    objectName: "home_new_column"
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        width: column.width
        y: column.fill ? Math.max(8, (column.height - stack.implicitHeight) / 2) : 0
        spacing: 0

        NarrowHero {
            id: hero
            x: 16
            width: stack.width - 32
            topPadding: column.fill ? 8 : 20
            look: column.look
            form: "new"
            transform: Translate {
                y: column.fill && !(column.shape.busy ?? false) ? (28 + column.gap) / 2 : 0
                Behavior on y {
                    enabled: !Theme.reduceMotion
                    NumberAnimation { duration: 280; easing.type: Easing.InOutQuad } // qmllint disable
                }
            }
        }
        Item { width: 1; height: column.gap }
        // The clock line keeps its 28 points while it is empty, so nothing under it moves.
        Item {
            objectName: "newSession"
            width: stack.width
            height: 28
            Repeater {
                model: column.look.sessionAvailable && column.visible ? 1 : 0
                delegate: NarrowQuietSession {
                    width: stack.width
                    look: column.look
                    clockOnly: true
                }
            }
        }
        Item { width: 1; height: column.gap }
        Column {
            x: 16
            width: stack.width - 32
            spacing: column.gap
            bottomPadding: 12
            Rectangle {
                objectName: "home_connection_group"
                width: parent.width
                height: group.implicitHeight
                radius: Metrics.radiusLg
                color: Theme.surface
                Column {
                    id: group
                    width: parent.width
                    NarrowHomeLocationCard {
                        width: group.width
                        place: column.look.card
                        largeText: column.largeText
                        open: () => column.look.openLocations()
                    }
                    Item {
                        width: group.width
                        height: 1
                        Rectangle { x: 70; width: parent.width - 70 - 16; height: 1; color: Theme.hairline }
                    }
                    NarrowHomeIpCard {
                        width: group.width
                        address: column.look.address
                        addressTitle: column.look.addressTitle
                        badge: column.look.badge
                        largeText: column.largeText
                        open: () => column.look.showDetails = true
                    }
                }
            }
            NarrowStrip { look: column.look; largeText: column.largeText; width: parent.width; newLook: true }
        }
    }
}
