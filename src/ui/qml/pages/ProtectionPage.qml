// The protection section's page: the hero that counts the three headline protections and offers
// one fix, the kill-switch tile, the feature tiles, the auto-connect place, the per-app note, the
// connection settings with the packet size, and the version line. Every rule is ProtectionLook's.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: page

    required property ModelAdapter adapter
    required property string title

    objectName: "protectionPage"

    ProtectionLook {
        id: look
        adapter: page.adapter
        reduceMotion: Theme.reduceMotion
    }

    WidePageColumn {
        id: column
        anchors.fill: parent

        readonly property bool wide: look.isWide(columnWidth)
        property bool showAdvanced: false

        // Hero.
        WideCard {
            id: hero
            objectName: "protectionHero"
            readonly property real margin: column.wide ? 24 : 16
            width: column.columnWidth
            height: heroRow.height + 2 * margin
            radius: 20

            Item {
                id: heroRow
                x: hero.margin
                y: hero.margin
                width: hero.width - 2 * hero.margin
                height: Math.max(emblem.height, heroText.implicitHeight)

                ShieldEmblem {
                    id: emblem
                    objectName: "shieldEmblem"
                    y: column.wide ? (heroRow.height - height) / 2 : 0
                    size: column.wide ? 96 : 64
                    spinning: look.spinning
                }
                Column {
                    id: heroText
                    x: emblem.width + (column.wide ? 24 : 16)
                    y: column.wide ? (heroRow.height - implicitHeight) / 2 : 0
                    width: heroRow.width - x - (wideFix.visible ? wideFix.width + 16 : 0)
                    spacing: 4

                    WideEyebrow { label: "Protection" }
                    Text {
                        objectName: "protectionTitle"
                        width: parent.width
                        text: look.title
                        textFormat: Text.PlainText
                        font: WrenFont.tracked(WrenFont.bold(column.wide ? 26 : 22), -0.6)
                        color: Theme.text
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "protectionLine"
                        width: parent.width
                        text: look.line
                        textFormat: Text.PlainText
                        font: WrenFont.regular(13)
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                    Item { width: 1; height: 4 }
                    Flow {
                        id: chips
                        objectName: "protectionChips"
                        width: parent.width
                        // One row while it fits, else one chip per line.
                        readonly property bool fitsRow: chipRow.implicitWidth <= width
                        spacing: fitsRow ? 14 : 4
                        flow: Flow.LeftToRight

                        Row {
                            id: chipRow
                            visible: false
                            spacing: 14
                            Repeater {
                                model: look.checks
                                Chip { }
                            }
                        }
                        Repeater {
                            model: look.checks
                            Chip { width: chips.fitsRow ? implicitWidth : chips.width }
                        }
                    }
                    Item { width: 1; height: 12; visible: narrowFix.visible }
                    WidePillButton {
                        id: narrowFix
                        objectName: "protectionFixNarrow"
                        visible: !column.wide && look.hasFix
                        text: look.fixLabel
                        onClicked: look.runFix()
                    }
                }
                WidePillButton {
                    id: wideFix
                    objectName: "protectionFixWide"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: column.wide && look.hasFix
                    text: look.fixLabel
                    onClicked: look.runFix()
                }
            }
        }

        Item { width: 1; height: 16 }

        // Tiles.
        Column {
            width: column.columnWidth
            spacing: 12

            WideCard {
                id: killTile
                objectName: "killSwitchTile"
                width: parent.width
                height: killRow.height + 32
                active: look.killSwitch

                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: look.killSwitch ? Qt.alpha(Theme.mint, 0.05) : "transparent"
                }
                Item {
                    id: killRow
                    x: 16
                    y: 16
                    width: killTile.width - 32
                    height: Math.max(40, killText.implicitHeight)
                    WideIconTile {
                        id: killIcon
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "killSwitch"
                        on: look.killSwitch
                    }
                    Column {
                        id: killText
                        anchors.left: killIcon.right
                        anchors.leftMargin: 16
                        anchors.right: killSwitch.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: Language.l("Kill switch")
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(14)
                            color: Theme.text
                        }
                        Text {
                            width: parent.width
                            text: Language.l("Blocks the internet if the VPN connection drops, so nothing leaks.")
                            textFormat: Text.PlainText
                            font: WrenFont.regular(12)
                            color: Theme.textDim
                            wrapMode: Text.Wrap
                        }
                    }
                    WideSwitch {
                        id: killSwitch
                        objectName: "killSwitchToggle"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Kill switch"
                        isOn: look.killSwitch
                        onToggled: on => look.killSwitch = on
                    }
                }
            }

            Grid {
                id: tiles
                objectName: "featureTiles"
                columns: column.wide ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12
                readonly property real tileWidth: (column.columnWidth - (columns - 1) * 12) / columns

                FeatureTile {
                    objectName: "trackersTile"
                    width: tiles.tileWidth
                    symbol: "trackers"
                    title: "Block trackers and malware"
                    line: look.trackersLine
                    isOn: look.trackers
                    enabledTile: look.trackersEnabled
                    onToggled: on => look.trackers = on
                }
                FeatureTile {
                    objectName: "autoConnectTile"
                    width: tiles.tileWidth
                    symbol: "autoConnect"
                    title: "Auto-connect"
                    line: "Start protection when Wren opens"
                    isOn: look.autoConnect
                    onToggled: on => look.autoConnect = on
                }
                FeatureTile {
                    objectName: "onDemandTile"
                    width: tiles.tileWidth
                    symbol: "radar"
                    title: "Connect on demand"
                    line: "Keeps the tunnel up on every network, even when the app is closed"
                    isOn: look.onDemand
                    onToggled: on => look.onDemand = on
                }
                FeatureTile {
                    objectName: "lanTile"
                    width: tiles.tileWidth
                    symbol: "printer"
                    title: "Local network access"
                    line: look.lanLine
                    isOn: look.lanAccess
                    enabledTile: look.lanEnabled
                    onToggled: on => look.lanAccess = on
                }
                FeatureTile {
                    objectName: "localSitesTile"
                    visible: look.showLocalSites
                    width: tiles.tileWidth
                    symbol: "localSites"
                    title: "Local sites without VPN"
                    line: look.localSitesLine
                    isOn: look.localSites
                    enabledTile: look.localSitesEnabled
                    onToggled: on => look.localSites = on
                }
            }

            Rectangle {
                objectName: "autoConnectPlaceCard"
                visible: look.autoConnect
                width: parent.width
                height: place.implicitHeight + 28
                radius: Metrics.radiusMd
                color: Theme.surface
                AutoConnectPlaceRow {
                    id: place
                    x: 14
                    y: 14
                    width: parent.width - 28
                    adapter: page.adapter
                }
            }
        }

        Item { width: 1; height: 16 }

        // Per-app note.
        Row {
            width: column.columnWidth
            spacing: 8
            PhIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 12
                icon: "help"
                color: Theme.textDim
            }
            Text {
                width: column.columnWidth - 20
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l("Per-app tunnelling isn’t available in Wren; all apps use the VPN while it’s on.")
                textFormat: Text.PlainText
                font: WrenFont.regular(12)
                color: Theme.textDim
                wrapMode: Text.Wrap
            }
        }

        Item { width: 1; height: 16 }

        // Connection settings.
        Column {
            width: column.columnWidth
            spacing: 12

            T.AbstractButton {
                id: advancedHeader
                objectName: "connectionSettings"
                width: parent.width
                height: advRow.height + 32
                Accessible.role: Accessible.Button
                Accessible.name: Language.l("Connection settings")
                Accessible.description: Language.l(column.showAdvanced ? "Shown" : "Hidden")
                onClicked: column.showAdvanced = !column.showAdvanced
                background: WideCard {
                    FocusRing { target: advancedHeader; baseRadius: 16 }
                }
                contentItem: Item {
                    Item {
                        id: advRow
                        x: 16
                        y: 16
                        width: advancedHeader.width - 32
                        height: 40
                        WideIconTile {
                            id: advIcon
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "gear"
                        }
                        Column {
                            anchors.left: advIcon.right
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: Language.l("Connection settings")
                                textFormat: Text.PlainText
                                font: WrenFont.semibold(14)
                                color: Theme.text
                            }
                            Text {
                                objectName: "packetSummary"
                                text: look.packetSummary
                                textFormat: Text.PlainText
                                font: WrenFont.regular(12)
                                color: Theme.textDim
                            }
                        }
                        PhIcon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            size: 12
                            icon: "caret"
                            color: Theme.textFaint
                            // The caret points right: turned a quarter it points down, three quarters up.
                            rotation: column.showAdvanced ? 270 : 90
                            Behavior on rotation {
                                enabled: !Theme.reduceMotion && !Theme.frozen
                                NumberAnimation { duration: 200; easing.type: Easing.OutCubic } // qmllint disable
                            }
                        }
                    }
                }
            }

            WideCard {
                id: packetCard
                objectName: "packetSizeCard"
                visible: column.showAdvanced
                width: column.wide ? (parent.width - 12) / 2 : parent.width
                height: packetBody.implicitHeight + 32

                Column {
                    id: packetBody
                    x: 16
                    y: 16
                    width: packetCard.width - 32
                    spacing: 8
                    Item {
                        width: parent.width
                        height: packetTitle.implicitHeight
                        Text {
                            id: packetTitle
                            text: Language.l("Packet size")
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(13)
                            color: Theme.text
                        }
                        Text {
                            objectName: "packetLockedTag"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: look.packetLocked
                            text: Language.l("Disconnect to change")
                            textFormat: Text.PlainText
                            font: WrenFont.regular(11)
                            color: Theme.amber
                        }
                    }
                    Text {
                        width: parent.width
                        text: Language.l("Change only when pages stall")
                        textFormat: Text.PlainText
                        font: WrenFont.regular(11)
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                    AdaptivePicker {
                        objectName: "packetSizePicker"
                        width: parent.width
                        Accessible.name: Language.l("Packet size")
                        options: ["Safe", "Balanced", "Fast"]
                        selected: look.packetIndex
                        enabled: !look.packetLocked
                        onChose: index => look.packetIndex = index
                    }
                    Text {
                        objectName: "packetExplanation"
                        width: parent.width
                        text: look.packetExplanation
                        textFormat: Text.PlainText
                        font: WrenFont.regular(11)
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        Item { width: 1; height: 24 }

        Text {
            objectName: "versionLine"
            width: column.columnWidth
            horizontalAlignment: Text.AlignHCenter
            text: look.versionLine
            textFormat: Text.PlainText
            font: WrenFont.regular(11)
            color: Theme.textFaint
        }
    }

    component Chip: Row {
        id: chip
        required property var modelData
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: modelData.accessibleName
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: chip.modelData.on ? Theme.mint : Theme.hairlineHi
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.modelData.name
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: chip.modelData.on ? Theme.textDim : Theme.textFaint
        }
    }
}
