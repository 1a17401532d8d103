// The connection details page pushed over the connect page: the address websites see (with its copy
// button), where the traffic leaves, the connected time and bytes moved, and the tunnel's facts. As
// every pushed page, it hides the window's toolbar, takes the keyboard when it comes up and keeps Tab
// on its own controls; Escape closes it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

PushedPage {
    id: page

    required property ModelAdapter adapter
    /// The close button or Escape asks to close the page.
    signal closeRequested()
    readonly property alias look: detailsLook

    objectName: "connectionDetails"
    dismiss: () => page.closeRequested()

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    ConnectionDetailsLook {
        id: detailsLook
        adapter: page.adapter
        active: onScreen.open
    }
    ScreenGate { id: onScreen; target: page }

    component Figure: Rectangle {
        id: tile
        property string label
        property string value
        radius: Metrics.radiusMd
        color: Theme.surface
        implicitHeight: figureColumn.implicitHeight + 20
        Column {
            id: figureColumn
            x: 12; y: 10
            width: tile.width - 24
            spacing: 2
            Text {
                width: parent.width
                text: tile.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font: WrenFont.micro
                color: Theme.textFaint
            }
            Text {
                width: parent.width
                text: tile.value
                textFormat: Text.PlainText
                font: WrenFont.steadyDigits(WrenFont.semibold(15))
                color: Theme.text
            }
        }
    }

    component FactRow: Item {
        id: fact
        property string label
        property string value
        property color tint: Theme.text
        width: parent ? parent.width : 0
        height: 36
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l(fact.label)
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textDim
        }
        Text {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            text: Language.l(fact.value)
            textFormat: Text.PlainText
            font: WrenFont.steadyDigits(WrenFont.label)
            color: fact.tint
        }
    }

    // A figure as a row: the label and the value on one line when both fit, else the value under the
    // label, wrapping.
    component FigureRow: Item {
        id: figureRow
        property string label
        property string value
        readonly property bool oneLine: rowLabel.implicitWidth + 8 + rowValue.implicitWidth <= width
        width: parent ? parent.width : 0
        implicitHeight: (oneLine ? Math.max(rowLabel.implicitHeight, rowValue.implicitHeight)
                                 : rowLabel.implicitHeight + 4 + rowValue.implicitHeight) + 16
        Text {
            id: rowLabel
            y: 8
            width: Math.min(implicitWidth, figureRow.width)
            text: figureRow.label
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textDim
            wrapMode: Text.Wrap
        }
        Text {
            id: rowValue
            objectName: "details_figure_value"
            x: figureRow.oneLine ? figureRow.width - width : 0
            y: figureRow.oneLine ? 8 : rowLabel.y + rowLabel.height + 4
            width: Math.min(implicitWidth, figureRow.width)
            text: figureRow.value
            textFormat: Text.PlainText
            font: WrenFont.steadyDigits(WrenFont.label)
            color: Theme.text
            wrapMode: Text.Wrap
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 0

            PageTitle { width: parent.width; text: "Connection details" }

            Item {
                width: parent.width
                height: seen.implicitHeight
                Rectangle {
                    id: seen
                    objectName: "details_seen"
                    x: 16
                    width: parent.width - 32
                    implicitHeight: seenColumn.implicitHeight + 32
                    radius: Metrics.radiusLg
                    color: Theme.surface
                    Column {
                        id: seenColumn
                        x: 16; y: 16
                        width: seen.width - 32
                        Text {
                            objectName: "details_headline"
                            text: detailsLook.headline
                            textFormat: Text.PlainText
                            font: WrenFont.caption
                            color: detailsLook.tunnelOn ? Theme.mint : Theme.amber
                        }
                        Item {
                            width: parent.width
                            height: Math.max(ip.implicitHeight, 48) + 6
                            Text {
                                id: ip
                                objectName: "details_ip"
                                y: 6
                                width: parent.width - 56
                                text: detailsLook.address
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 2
                                font: WrenFont.steadyDigits(WrenFont.headline)
                                color: Theme.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            T.AbstractButton {
                                id: copyButton
                                objectName: "details_copy"
                                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                width: 48; height: 48
                                enabled: detailsLook.canCopy
                                opacity: enabled ? 1 : 0.4
                                Accessible.role: Accessible.Button
                                Accessible.name: Language.l("Copy IP address")
                                onClicked: detailsLook.copy()
                                background: FocusRing { target: copyButton }
                                contentItem: Item {
                                    PhIcon {
                                        anchors.centerIn: parent
                                        icon: detailsLook.copied ? "check" : "copy"
                                        size: 16
                                        color: detailsLook.copied ? Theme.mint : Theme.textDim
                                    }
                                }
                            }
                        }
                        Row {
                            topPadding: 8
                            spacing: 8
                            FlagBadge {
                                visible: detailsLook.hasLocation
                                anchors.verticalCenter: parent.verticalCenter
                                countryCode: detailsLook.locationCode
                                size: 16
                            }
                            Text {
                                objectName: "details_location"
                                text: detailsLook.locationLine
                                textFormat: Text.PlainText
                                font: WrenFont.label
                                color: Theme.textDim
                            }
                        }
                        Row {
                            objectName: "details_route"
                            visible: detailsLook.tunnelOn && !WrenFont.accessibilitySize
                            topPadding: 14
                            width: parent.width
                            spacing: 8
                            Accessible.ignored: true
                            readonly property real lineWidth: Math.max(0, (width - here.implicitWidth - brand.implicitWidth - exit.implicitWidth - 32) / 2)
                            Text { id: here; anchors.verticalCenter: parent.verticalCenter; text: Language.l("This device"); textFormat: Text.PlainText; font: WrenFont.micro; color: Theme.textFaint }
                            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.lineWidth; height: 1; color: Theme.hairlineHi }
                            // The brand: its mark and its name.
                            Row {
                                id: brand
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                BrandMark { objectName: "details_route_mark"; anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; color: Theme.mint }
                                Text { anchors.verticalCenter: parent.verticalCenter; text: "Wren"; textFormat: Text.PlainText; font: WrenFont.semibold(10); color: Theme.mint }
                            }
                            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.lineWidth; height: 1; color: Theme.hairlineHi }
                            Text { id: exit; anchors.verticalCenter: parent.verticalCenter; text: detailsLook.exitText; textFormat: Text.PlainText; font: WrenFont.micro; color: Theme.textFaint }
                        }
                    }
                }
            }

            Row {
                objectName: "details_stats"
                visible: detailsLook.figuresShown && !WrenFont.accessibilitySize
                x: 16
                topPadding: 12
                width: parent.width - 32
                spacing: 8
                readonly property real tileWidth: (width - 16) / 3
                Figure { width: parent.tileWidth; label: Language.l("Connected"); value: detailsLook.connectedFor }
                Figure { width: parent.tileWidth; label: Language.l("Downloaded"); value: detailsLook.downloaded }
                Figure { width: parent.tileWidth; label: Language.l("Uploaded"); value: detailsLook.uploaded }
            }

            // With the largest text sizes the figures stand as rows in one panel.
            Item {
                objectName: "details_stats_rows"
                visible: detailsLook.figuresShown && WrenFont.accessibilitySize
                width: parent.width
                height: visible ? statsPanel.implicitHeight + 12 : 0
                Panel {
                    id: statsPanel
                    x: 16
                    y: 12
                    width: parent.width - 32
                    Column {
                        width: statsPanel.availableWidth
                        FigureRow { label: Language.l("Connected"); value: detailsLook.connectedFor }
                        Hairline { width: parent.width }
                        FigureRow { label: Language.l("Downloaded"); value: detailsLook.downloaded }
                        Hairline { width: parent.width }
                        FigureRow { label: Language.l("Uploaded"); value: detailsLook.uploaded }
                    }
                }
            }

            SectionLabel { label: "Technical" }

            Item {
                width: parent.width
                height: facts.implicitHeight
                Rectangle {
                    id: facts
                    x: 16
                    width: parent.width - 32
                    implicitHeight: factsColumn.implicitHeight + 16
                    radius: Metrics.radiusLg
                    color: Theme.surface
                    Column {
                        id: factsColumn
                        x: 16; y: 8
                        width: facts.width - 32
                        FactRow { label: "Protocol"; value: "Wren Secure" }
                        Hairline { width: parent.width }
                        FactRow { label: "Encryption"; value: "ChaCha20-Poly1305" }
                        Hairline { width: parent.width }
                        FactRow { label: "Hidden from network filters"; value: "On"; tint: Theme.mint }
                    }
                }
            }
            Item { width: 1; height: 24 }
        }
    }

    T.AbstractButton {
        id: closeButton
        objectName: "details_close"
        anchors { top: parent.top; right: parent.right; topMargin: 8; rightMargin: 16 }
        width: 48; height: 48
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Close")
        onClicked: page.closeRequested()
        background: Rectangle {
            radius: 24
            color: Qt.alpha(Theme.surface, 0.7)
            FocusRing { target: closeButton; baseRadius: 24; anchors.fill: parent }
        }
        contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "close"; size: 17; color: Theme.text } }
    }
}
