// The narrow protection page: the protection panel (kill switch, auto-connect with its place, connect
// on demand, tracker blocking), the settings outside the VPN, the advanced section with the packet
// size, and the version line. The quiet look sets each switch row on a card of its own; the advanced
// panel keeps its surface in both looks.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: view

    property ModelAdapter adapter: null
    property bool showAdvanced: false
    readonly property NarrowSettingsLook look: NarrowSettingsLook {
        adapter: view.adapter
    }

    objectName: "narrowProtection"
    color: Theme.base
    implicitWidth: 390
    implicitHeight: 844

    // A panel of switch rows. In the quiet look the panel itself is clear and each row (the
    // auto-connect row with its place) stands on a card of its own, 10 points from the next; otherwise
    // the rows share the panel's surface, a hairline between them.
    component Rows: Rectangle {
        id: rows
        property var list: []
        objectName: "rowsPanel"
        radius: Metrics.radiusLg
        color: view.look.quiet ? "transparent" : Theme.surface
        height: rowColumn.implicitHeight
        Column {
            id: rowColumn
            width: rows.width
            Repeater {
                model: rows.list
                delegate: Column {
                    id: item
                    required property var modelData
                    required property int index
                    width: rowColumn.width
                    Hairline {
                        objectName: "rowHairline"
                        x: 62
                        width: item.width - 62
                        visible: item.index > 0 && !view.look.quiet
                    }
                    Item {
                        objectName: "rowGap"
                        width: item.width
                        height: 10
                        visible: item.index > 0 && view.look.quiet
                    }
                    Rectangle {
                        objectName: "rowCard"
                        width: item.width
                        height: card.implicitHeight
                        radius: Metrics.radiusLg
                        color: view.look.quiet ? Theme.surface : "transparent"
                        Column {
                            id: card
                            width: parent.width
                            NarrowToggleRow {
                                width: card.width
                                row: item.modelData
                                turn: (key, on) => view.look.turn(key, on)
                            }
                            Item {
                                visible: item.modelData.key === "autoConnect" && view.look.autoConnectOn
                                width: card.width
                                height: visible ? picker.implicitHeight + 12 : 0
                                Row {
                                    x: 62
                                    spacing: 12
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: Language.l("Connect to")
                                        textFormat: Text.PlainText
                                        font: WrenFont.body
                                        color: Theme.text
                                    }
                                    AdaptivePicker {
                                        id: picker
                                        options: view.look.placeOptions
                                        selected: view.look.place
                                        onChose: index => view.look.choosePlace(index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(Metrics.pageWidth(view.width), view.width)
            x: (view.width - width) / 2

            Header { width: column.width; contentWidth: column.width }
            PageTitle { width: column.width; text: "Protection" }
            Rows { x: 16; width: column.width - 32; list: view.look.protection }
            SectionLabel { width: column.width; label: "Outside the VPN" }
            Rows { x: 16; width: column.width - 32; list: view.look.outside }

            T.AbstractButton {
                objectName: "protection_advanced"
                width: column.width
                height: 64
                Accessible.role: Accessible.Button
                Accessible.name: Language.l("Advanced")
                onClicked: view.showAdvanced = !view.showAdvanced
                contentItem: Item {
                    Text {
                        x: 16
                        y: 16 + (48 - height) / 2
                        text: Language.l("Advanced")
                        textFormat: Text.PlainText
                        font: WrenFont.label
                        color: Theme.textDim
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        y: 16 + (48 - height) / 2
                        text: Language.l(view.showAdvanced ? "Hide" : "Show")
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(13)
                        color: Theme.text
                    }
                }
            }
            Item {
                visible: view.showAdvanced
                width: column.width
                height: visible ? advanced.height + 8 : 0
                Panel {
                    id: advanced
                    x: 16
                    y: 8
                    width: column.width - 32
                    Column {
                        width: parent.width
                        spacing: 10
                        Item {
                            width: parent.width
                            height: packetTitle.implicitHeight
                            Text {
                                id: packetTitle
                                text: Language.l("Packet size")
                                textFormat: Text.PlainText
                                font: WrenFont.bodyMedium
                                color: Theme.text
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: view.look.packetLocked
                                text: Language.l("Disconnect to change")
                                textFormat: Text.PlainText
                                font: WrenFont.caption
                                color: Theme.amber
                            }
                        }
                        Text {
                            text: Language.l("Change only when pages stall")
                            textFormat: Text.PlainText
                            font: WrenFont.caption
                            color: Theme.textFaint
                        }
                        AdaptivePicker {
                            width: parent.width
                            enabled: !view.look.packetLocked
                            options: ["Safe", "Balanced", "Fast"]
                            selected: view.look.packetIndex
                            onChose: index => view.look.choosePacket(index)
                        }
                        Text {
                            width: parent.width
                            text: Language.l(view.look.packetDescription)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: WrenFont.caption
                            color: Theme.textFaint
                        }
                    }
                }
            }
            Item {
                width: column.width
                height: versionLine.implicitHeight + 48
                Text {
                    id: versionLine
                    y: 24
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Language.l("Wren VPN {0} · Wren Secure").split("{0}").join(view.look.version)
                    textFormat: Text.PlainText
                    font: WrenFont.caption
                    color: Theme.textFaint
                }
            }
        }
    }
}
