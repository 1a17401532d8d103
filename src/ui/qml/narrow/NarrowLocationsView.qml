// The narrow locations list: the search box, the region pills (a pill cut off at the far edge of the
// row fades), the fastest-location card, the favourites and the sections of rows, and the text in
// place of an empty list. Measures latencies once when shown and again every five minutes while shown.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: view

    property ModelAdapter adapter: null
    readonly property NarrowLocationsLook look: NarrowLocationsLook {
        adapter: view.adapter
    }

    objectName: "narrowLocations"
    color: Theme.base
    implicitWidth: 390
    implicitHeight: 844

    Component.onCompleted: view.look.shown = Qt.binding(() => view.visible)

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        // Pulled down past its top and let go: a refresh, as the section's "Refresh" does.
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (scroller.contentY < -64) view.look.refresh()

        Column {
            id: column
            width: Math.min(Metrics.pageWidth(view.width), view.width)
            x: (view.width - width) / 2
            spacing: 0

            Header { width: column.width; contentWidth: column.width }
            PageTitle { width: column.width; text: "Locations" }

            // The search box.
            Item {
                width: column.width
                height: view.look.showSearch ? 64 : 0
                visible: view.look.showSearch

                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 48
                    radius: Metrics.radiusMd
                    color: Theme.surface

                    PhIcon {
                        id: glass
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "search"
                        size: 14
                        color: Theme.textFaint
                    }
                    TextInput {
                        id: search
                        objectName: "location_search"
                        anchors.left: glass.right
                        anchors.leftMargin: 8
                        anchors.right: clear.left
                        anchors.verticalCenter: parent.verticalCenter
                        font: WrenFont.body
                        color: Theme.text
                        clip: true
                        text: view.look.query
                        onTextEdited: view.look.query = text
                        Accessible.name: Language.l("Search country or city")
                    }
                    Text {
                        anchors.fill: search
                        verticalAlignment: Text.AlignVCenter
                        visible: search.text.length === 0
                        text: Language.l("Search country or city")
                        textFormat: Text.PlainText
                        font: WrenFont.body
                        color: Theme.textFaint
                    }
                    T.AbstractButton {
                        id: clear
                        anchors.right: parent.right
                        anchors.rightMargin: 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: view.look.query.length > 0 ? 44 : 0
                        height: 44
                        visible: view.look.query.length > 0
                        Accessible.role: Accessible.Button
                        Accessible.name: Language.l("Clear location search")
                        onClicked: view.look.query = ""
                        contentItem: Item {
                            PhIcon { anchors.centerIn: parent; icon: "close"; size: 14; color: Theme.textFaint }
                        }
                    }
                }
            }

            // The region pills.
            Flickable {
                id: pills
                objectName: "location_regions"
                x: 0
                width: column.width
                height: view.look.showPills ? 64 : 0
                visible: view.look.showPills
                contentWidth: pillRow.implicitWidth + 32
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                onWidthChanged: view.look.notePillRow(width)
                Component.onCompleted: view.look.notePillRow(width)

                Row {
                    id: pillRow
                    x: 16
                    y: 6
                    spacing: 8

                    Repeater {
                        model: view.look.pills
                        delegate: T.AbstractButton {
                            id: pill
                            required property var modelData
                            height: 48
                            width: label.implicitWidth + 32
                            opacity: view.look.fadedPills.indexOf(pill.modelData.key) >= 0 ? 0.4 : 1
                            Behavior on opacity { enabled: !Theme.reduceMotion; NumberAnimation { duration: 150 } }
                            Accessible.role: Accessible.Button
                            Accessible.name: label.text
                            Accessible.selected: pill.modelData.selected
                            onClicked: view.look.region = pill.modelData.region
                            // The pill's place in the row as it shows, scrolled.
                            readonly property real shownX: pill.x + pillRow.x - pills.contentX
                            onShownXChanged: pill.report()
                            onWidthChanged: pill.report()
                            Component.onCompleted: pill.report()
                            function report() {
                                view.look.notePill(pill.modelData.key, pill.shownX, pill.shownX + pill.width)
                            }
                            contentItem: Item {
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: parent.width
                                    height: 36
                                    radius: 18
                                    color: pill.modelData.selected ? Theme.text : Theme.surface
                                }
                                Text {
                                    id: label
                                    anchors.centerIn: parent
                                    text: Language.l(pill.modelData.label)
                                    textFormat: Text.PlainText
                                    font: WrenFont.label
                                    color: pill.modelData.selected ? Theme.base : Theme.textDim
                                }
                            }
                        }
                    }
                }
            }

            // The fastest-location card.
            Item {
                width: column.width
                height: view.look.showFastest ? fastest.height + 8 : 0
                visible: view.look.showFastest

                Panel {
                    id: fastest
                    objectName: "location_fastest"
                    x: 16
                    width: parent.width - 32
                    run: () => view.look.selectFastest()
                    Accessible.name: Language.l("Fastest location")

                    Row {
                        spacing: 16
                        width: parent.width

                        Rectangle {
                            width: 32
                            height: 32
                            radius: 16
                            color: Theme.surfaceHi
                            PhIcon { anchors.centerIn: parent; icon: "gauge"; size: 15; color: Theme.text }
                        }
                        Column {
                            width: parent.width - 32 - 16 - 28
                            spacing: 2
                            Text {
                                text: Language.l("Fastest location")
                                textFormat: Text.PlainText
                                font: WrenFont.bodyMedium
                                color: Theme.text
                            }
                            Text {
                                width: parent.width
                                text: view.look.fastestSubtitleVerbatim ? view.look.fastestSubtitle : Language.l(view.look.fastestSubtitle)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: WrenFont.caption
                                color: Theme.textFaint
                            }
                        }
                        ListChevron { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }

            // The sections.
            Repeater {
                model: view.look.sections
                delegate: Column {
                    id: section
                    required property var modelData
                    width: column.width
                    bottomPadding: 16

                    SectionHeader {
                        x: 16
                        width: section.width - 32
                        title: section.modelData.title
                        count: section.modelData.count
                        action: section.modelData.action
                        onActionTriggered: view.look.refresh()
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: Column {
                            id: entry
                            required property var modelData
                            required property int index
                            x: 16
                            width: section.width - 32

                            Item {
                                width: entry.width
                                height: entry.index > 0 ? 3 : 0
                                visible: entry.index > 0
                                Hairline {
                                    x: 64
                                    y: 1
                                    width: entry.width - 64
                                    opacity: entry.modelData.highlighted
                                             || (section.modelData.rows[entry.index - 1] ?? {}).highlighted ? 0 : 1
                                }
                            }
                            NarrowLocationRow {
                                width: entry.width
                                row: entry.modelData
                                select: id => view.look.select(id)
                                toggleFavourite: id => view.look.toggleFavourite(id)
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "location_empty"
                width: column.width
                padding: 20
                visible: view.look.emptyText.length > 0
                text: Language.l(view.look.emptyText).split("{0}").join(view.look.query)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: WrenFont.body
                color: Theme.textDim
            }
            Item { width: 1; height: 16 }
        }
    }
}
