// The narrow connect screen: below 600 points the phone column (the hero over a panel docked to the
// bottom with the server tile and the location chips), from 620 the wide dashboard, the regular
// scrolling column between and with large text; the quiet look and the new look have columns of their
// own below 600 points. The address line and rows push the connection details page over it.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Rectangle {
    id: view

    property ModelAdapter adapter: null
    property bool largeText: WrenFont.accessibilitySize
    readonly property NarrowConnectLook look: NarrowConnectLook {
        adapter: view.adapter
        width: view.width
        height: view.height
        largeText: view.largeText
        // The scrolling row of chips is on screen (the wide forms show the grid instead).
        stripShown: view.visible && !view.largeText && view.width < 620
    }

    /// The quiet column's pause line.
    readonly property ConnectLook pauseLook: ConnectLook { adapter: view.adapter }

    objectName: "narrowConnect"
    color: Theme.base
    implicitWidth: 390
    implicitHeight: 844

    // Phone column: it fills the height when it fits (the panel docked to the bottom) and scrolls
    // when it does not (the panel 16 points under the hero).
    Flickable {
        anchors.fill: parent
        visible: view.look.layout === 0 && !view.look.quiet && !view.look.newLook
        contentHeight: Math.max(view.height, phone.implicitHeight + 16 + panel.height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            width: view.width
            height: Math.max(view.height, phone.implicitHeight + 16 + panel.height)
            Column {
                id: phone
                width: Math.min(Metrics.pageWidth(view.width), view.width)
                x: (view.width - width) / 2
                NarrowHero {
                    x: 16
                    width: phone.width - 32
                    topPadding: 20
                    look: view.look
                    form: "phone"
                }
            }
            Rectangle {
                id: panel
                anchors.bottom: parent.bottom
                width: parent.width
                height: panelColumn.implicitHeight + 28
                color: Theme.surface
                radius: 28
                border.width: 1
                border.color: Theme.hairline
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 28; color: Theme.surface }
                Column {
                    id: panelColumn
                    x: 16
                    y: 16
                    width: panel.width - 32
                    spacing: 8
                    NarrowServerTile {
                        width: panelColumn.width
                        tile: view.look.tile
                        inPanel: true
                        session: view.look.sessionAvailable
                        look: view.look
                        open: () => view.look.openLocations()
                    }
                    NarrowStrip { look: view.look; largeText: view.largeText; width: panelColumn.width; visible: view.look.layout === 0 }
                }
            }
        }
    }

    // Quiet column: everything gathers at the bottom when it fits.
    Flickable {
        anchors.fill: parent
        visible: view.look.layout === 0 && view.look.quiet && !view.look.newLook
        contentHeight: Math.max(view.height, quiet.implicitHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: quiet
            width: Math.min(Metrics.pageWidth(view.width), view.width)
            x: (view.width - width) / 2
            y: Math.max(0, view.height - implicitHeight)
            bottomPadding: 12
            NarrowHero {
                x: 16
                width: quiet.width - 32
                look: view.look
                form: "quiet"
            }
            // The session line keeps its room while it is empty, so nothing under it moves.
            Item {
                objectName: "quietSession"
                width: quiet.width
                height: 52
                Repeater {
                    model: view.look.sessionAvailable && view.look.quiet && !view.look.newLook && view.look.layout === 0 ? 1 : 0
                    delegate: NarrowQuietSession {
                        y: 4
                        width: quiet.width
                        look: view.look
                    }
                }
            }
            PauseLine {
                objectName: "quietPauseLine"
                width: quiet.width
                height: 44
                look: view.pauseLook
            }
            Item { width: 1; height: 8 }
            Column {
                x: 16
                width: quiet.width - 32
                spacing: 8
                NarrowQuietAddress { width: parent.width; look: view.look }
                NarrowServerTile {
                    width: parent.width
                    tile: view.look.tile
                    open: () => view.look.openLocations()
                }
                NarrowStrip { look: view.look; largeText: view.largeText; width: parent.width }
            }
        }
    }

    // New-look column: centred in the height when it fits, else from the top, scrolling.
    Flickable {
        anchors.fill: parent
        visible: view.look.layout === 0 && view.look.newLook
        contentHeight: Math.max(view.height, newColumn.implicitHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        NarrowNewColumn {
            id: newColumn
            width: Math.min(Metrics.pageWidth(view.width), view.width)
            height: view.height
            x: (view.width - width) / 2
            look: view.look
            largeText: view.largeText
        }
    }

    // Regular column.
    Flickable {
        anchors.fill: parent
        visible: view.look.layout === 1
        contentHeight: regular.implicitHeight
        clip: true
        Column {
            id: regular
            width: Math.min(Metrics.pageWidth(view.width), view.width)
            x: (view.width - width) / 2
            topPadding: 8
            bottomPadding: 16
            spacing: 8
            Header { width: view.look.headerWidth; contentWidth: view.look.headerWidth }
            NarrowHero {
                x: 24
                width: regular.width - 48
                look: view.look
                form: "regular"
            }
            NarrowServerTile {
                x: 24
                width: regular.width - 48
                tile: view.look.tile
                open: () => view.look.openLocations()
            }
            NarrowStrip { look: view.look; largeText: view.largeText; x: 24; width: regular.width - 48; wideChips: view.largeText; visible: view.look.layout === 1 }
            NarrowAddressRow { look: view.look; x: 24; width: regular.width - 48 }
        }
    }

    // Wide dashboard.
    Flickable {
        anchors.fill: parent
        visible: view.look.layout === 2
        contentHeight: wide.implicitHeight
        clip: true
        Column {
            id: wide
            width: Math.min(1040, view.width)
            x: (view.width - width) / 2
            Header { width: wide.width; contentWidth: wide.width }
            Row {
                x: 24
                width: wide.width - 48
                topPadding: Math.min(160, Math.max(48, 0.12 * view.height))
                bottomPadding: 32
                spacing: 24
                NarrowHero {
                    width: (parent.width - 24) / 2
                    look: view.look
                    form: "wide"
                }
                Column {
                    width: (parent.width - 24) / 2
                    spacing: 16
                    NarrowServerTile {
                        width: parent.width
                        tile: view.look.tile
                        open: () => view.look.openLocations()
                    }
                    NarrowAddressRow { look: view.look; width: parent.width }
                    NarrowStrip { look: view.look; largeText: view.largeText; width: parent.width; wideChips: true; visible: view.look.layout === 2 }
                }
            }
        }
    }

    // The connection details page, pushed over the screen while the look asks for it; its close button
    // and Escape pop it. Nothing under it takes a press or a wheel turn meanwhile.
    MouseArea { anchors.fill: parent; visible: view.look.showDetails; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true } // qmllint disable
    ConnectionDetailsPage {
        anchors.fill: parent
        visible: view.look.showDetails
        adapter: view.adapter
        onCloseRequested: view.look.showDetails = false
        onVisibleChanged: if (visible) forceActiveFocus()
    }
}
