// The locations section's page: the hero with the fastest pick, the search field and the ping
// button, the region chips, and the cards grouped by region in a grid. Every rule is LocationsLook's.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: page

    required property ModelAdapter adapter
    required property string title

    objectName: "locationsPage"

    ScreenGate { id: onScreen; target: page }
    LocationsLook {
        id: look
        adapter: page.adapter
        active: onScreen.open
    }

    WidePageColumn {
        id: column
        anchors.fill: parent
        maxWidth: 1240

        // The hero: the fastest place and a one-click connect.
        WideCard {
            id: hero
            objectName: "locationsHero"
            width: column.columnWidth
            height: heroRow.implicitHeight + 40
            radius: 20

            Row {
                id: heroRow
                x: 24
                y: 20
                width: hero.width - 44
                spacing: 16

                WideIconTile {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "bolt"
                    on: true
                    size: 48
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, heroRow.width - 48 - heroTail.width - 32 - 8)
                    spacing: 2
                    WideEyebrow { label: "Fastest for you" }
                    Text {
                        objectName: "heroTitle"
                        width: parent.width
                        text: look.heroTitle
                        textFormat: Text.PlainText
                        font: WrenFont.tracked(WrenFont.bold(22), -0.2)
                        color: Theme.text
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "heroSubtitle"
                        width: parent.width
                        text: look.heroSubtitle
                        textFormat: Text.PlainText
                        font: WrenFont.regular(12)
                        color: Theme.textDim
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                Row {
                    id: heroTail
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 16
                    WideRoundFlag {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: look.heroHasPick
                        code: look.heroFlag
                        size: 40
                    }
                    Rectangle {
                        objectName: "connectedBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: look.heroConnected
                        width: badgeRow.implicitWidth + 32
                        height: 32
                        radius: 16
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.hairlineHi
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Language.l("Connected")
                        Row {
                            id: badgeRow
                            anchors.centerIn: parent
                            spacing: 8
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: Theme.mint
                            }
                            Text {
                                text: Language.l("Connected")
                                textFormat: Text.PlainText
                                font: WrenFont.semibold(13)
                                color: Theme.text
                            }
                        }
                    }
                    WidePillButton {
                        objectName: "heroConnect"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !look.heroConnected
                        text: Language.l("Connect")
                        Accessible.name: Language.l("Connect to the fastest location")
                        onClicked: look.connectFastest()
                    }
                }
            }
        }

        Item { width: 1; height: 16 }

        // Search and ping.
        Row {
            id: tools
            width: column.columnWidth
            spacing: 8

            WideCard {
                id: searchCard
                width: tools.width - (ping.visible ? ping.width + 8 : 0)
                height: 40
                radius: 12

                PhIcon {
                    id: glass
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    size: 13
                    icon: "search"
                    color: Theme.textFaint
                }
                TextInput {
                    id: field
                    objectName: "locationSearch"
                    anchors.left: glass.right
                    anchors.leftMargin: 8
                    anchors.right: clear.visible ? clear.left : parent.right
                    anchors.rightMargin: clear.visible ? 8 : 14
                    anchors.verticalCenter: parent.verticalCenter
                    font: WrenFont.regular(13)
                    color: Theme.text
                    selectionColor: Qt.alpha(Theme.mint, 0.35)
                    selectedTextColor: Theme.text
                    clip: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Language.l("Search country or city")
                    text: look.query
                    onTextEdited: look.query = text

                    Text {
                        anchors.fill: parent
                        visible: field.text.length === 0
                        text: Language.l("Search country or city")
                        textFormat: Text.PlainText
                        font: field.font
                        color: Theme.textFaint
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
                T.AbstractButton {
                    id: clear
                    objectName: "clearSearch"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    visible: look.query.length > 0
                    Accessible.role: Accessible.Button
                    Accessible.name: Language.l("Clear location search")
                    onClicked: look.query = ""
                    contentItem: PhIcon {
                        size: 14
                        icon: "close"
                        color: Theme.textFaint
                    }
                }
            }

            T.AbstractButton {
                id: ping
                objectName: "refreshPing"
                visible: look.showPing
                enabled: !look.probing
                opacity: look.probing ? 0.55 : 1
                width: pingRow.implicitWidth + 28
                height: 40
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: pingLabel.text
                Accessible.description: Language.l("Measure ping to every location")
                onClicked: look.refreshPing()

                background: WideCard {
                    radius: 12
                    FocusRing { target: ping; baseRadius: 12 }
                }
                contentItem: Item {
                    Row {
                        id: pingRow
                        anchors.centerIn: parent
                        spacing: 8
                        PhIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 13
                            icon: "gauge"
                            color: Theme.textFaint
                        }
                        Text {
                            id: pingLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: Language.l(look.probing ? "Measuring…" : "Refresh ping")
                            textFormat: Text.PlainText
                            font: WrenFont.regular(13)
                            color: Theme.text
                        }
                    }
                }
            }
        }

        // Region chips.
        Item { width: 1; height: 14; visible: look.showChips }
        Flow {
            objectName: "regionChips"
            width: column.columnWidth
            spacing: 8
            visible: look.showChips

            Repeater {
                model: look.chips
                delegate: T.AbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool chosen: modelData.selected === true
                    width: chipText.implicitWidth + 28
                    height: 30
                    checkable: false
                    Accessible.role: Accessible.Button
                    Accessible.name: chipText.text
                    Accessible.selected: chip.chosen
                    onClicked: look.region = chip.modelData.region
                    background: Rectangle {
                        radius: 15
                        color: chip.chosen ? Theme.text : Theme.surface
                        border.width: chip.chosen ? 0 : 1
                        border.color: Theme.hairline
                        FocusRing { target: chip; baseRadius: 15 }
                    }
                    contentItem: Text {
                        id: chipText
                        text: chip.modelData.title
                        textFormat: Text.PlainText
                        font: WrenFont.medium(12.5)
                        color: chip.chosen ? Theme.base : Theme.textDim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        // Nothing to show.
        Item { width: 1; height: 16; visible: look.emptyText.length > 0 }
        Text {
            objectName: "locationsEmpty"
            width: column.columnWidth
            visible: look.emptyText.length > 0
            text: look.emptyText
            textFormat: Text.PlainText
            font: WrenFont.regular(13)
            color: Theme.textDim
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 16; visible: look.emptyText.length > 0 }

        // The sections.
        Repeater {
            model: look.sections
            delegate: Column {
                id: section
                required property var modelData
                readonly property int columns: look.columns(column.columnWidth)
                readonly property real cardWidth: (column.columnWidth - 8 * (columns - 1)) / columns
                width: column.columnWidth

                Item { width: 1; height: 24 }
                Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.modelData.title
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(15)
                        color: Theme.text
                        Accessible.role: Accessible.Heading
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(section.modelData.count)
                        textFormat: Text.PlainText
                        font: WrenFont.medium(12)
                        color: Theme.textFaint
                    }
                }
                Item { width: 1; height: 8 }
                Grid {
                    columns: section.columns
                    columnSpacing: 8
                    rowSpacing: 8
                    Repeater {
                        model: section.modelData.cards
                        delegate: LocationCard {
                            required property var modelData
                            width: section.cardWidth
                            card: modelData
                            run: function() { look.open(modelData.id) }
                        }
                    }
                }
            }
        }
    }
}
