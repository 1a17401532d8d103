// The tray panel: a frameless window 320 wide that drops from the tray icon. The map strip, status with the
// address, the main button, a quick pause, a short location list driven by the pointer or the keys,
// three switches, the attention line, the account row and the footer. Everything it shows and does
// comes from `panel` (TrayPanelModel); the tray controller makes the window frameless, and opens,
// places and closes it.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Window {
    id: window

    required property TrayPanelModel panel
    /// The least height a host gives the panel (the snapshot tool's planned hosts): a taller panel
    /// keeps its own height, so nothing of it is ever cut.
    property real leastHeight: 0

    function tone(name: string): color {
        switch (name) {
        case "mint": return Theme.mint
        case "amber": return Theme.amber
        case "rose": return Theme.rose
        case "textDim": return Theme.textDim
        default: return Theme.textFaint
        }
    }

    width: 320
    height: Math.max(column.implicitHeight + 32, window.leastHeight)
    color: Theme.base
    title: "Wren VPN"

    onVisibleChanged: window.panel.ticking = window.visible

    component FooterLink: Text {
        id: link
        property var run: null
        font: WrenFont.regular(12)
        textFormat: Text.PlainText
        color: hover.hovered || tap.pressed ? Theme.text : Theme.textDim
        Accessible.role: Accessible.Button
        Accessible.name: text
        HoverHandler { id: hover }
        TapHandler {
            id: tap
            onTapped: {
                const handler = link.run
                if (typeof handler === "function") handler()
            }
        }
    }

    component SwitchLine: Row {
        id: line
        property string title
        property bool on
        property bool enabled: true
        signal flipped(bool on)
        width: parent ? parent.width : 0
        height: 24
        leftPadding: 8
        rightPadding: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - 16 - toggle.width
            text: Language.l(line.title)
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: Theme.text
            elide: Text.ElideRight
        }
        SwitchToggle {
            id: toggle
            anchors.verticalCenter: parent.verticalCenter
            checked: line.on
            enabled: line.enabled
            Accessible.name: Language.l(line.title)
            onToggled: on => line.flipped(on)
        }
    }

    Item {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => { event.accepted = window.panel.key(event.key) }

        Shortcut { sequence: "Ctrl+Q"; onActivated: window.panel.quit() }
        Shortcut { sequence: "Ctrl+,"; onActivated: window.panel.openSettings() }

        Column {
            id: column
            x: 16; y: 16
            width: parent.width - 32
            spacing: 12

            // The map strip at the head while signed in: the service's places, the selection and the
            // route from the user's own country.
            Item {
                objectName: "trayMap"
                visible: mapLook.shown
                x: -16
                width: window.width
                height: 96
                TrayMapLook {
                    id: mapLook
                    adapter: window.panel.adapter
                }
                WorldMapView {
                    anchors.fill: parent
                    pins: mapLook.pins
                    selectedId: mapLook.selectedId
                    connected: mapLook.connected
                    connecting: mapLook.connecting
                    route: mapLook.route
                    homeLabel: true
                }
            }

            // Header: status dot, title, connected time; the second line under the title.
            Column {
                width: parent.width
                spacing: 2
                Accessible.role: Accessible.StaticText
                Accessible.name: title.text + ". " + second.text
                // The title row: the dot and the title at the start, the connected time at the end.
                Item {
                    objectName: "panelTitleRow"
                    width: parent.width
                    height: Math.max(titleRow.implicitHeight, clock.visible ? clock.implicitHeight : 0)
                    Row {
                        id: titleRow
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - (clock.visible ? clock.width + 8 : 0)
                        spacing: 8
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8; height: 8; radius: 4
                            color: window.tone(window.panel.dotTone)
                        }
                        Text {
                            id: title
                            objectName: "panelTitle"
                            width: Math.min(implicitWidth, titleRow.width - 16)
                            elide: Text.ElideRight
                            text: Language.l(window.panel.title)
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(13)
                            color: Theme.text
                        }
                    }
                    Text {
                        id: clock
                        objectName: "panelClock"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        visible: text.length > 0
                        text: Language.l(window.panel.connectedTime)
                        textFormat: Text.PlainText
                        font: WrenFont.steadyDigits(WrenFont.medium(12))
                        color: Theme.textDim
                    }
                }
                Text {
                    id: second
                    objectName: "panelSecondLine"
                    x: 16
                    width: parent.width - 16
                    visible: text.length > 0
                    text: Language.l(window.panel.secondLine)
                    textFormat: Text.PlainText
                    font: WrenFont.steadyDigits(WrenFont.regular(11))
                    color: window.tone(window.panel.secondTone)
                    wrapMode: Text.Wrap
                    maximumLineCount: window.panel.secondTone === "rose" ? 2 : 1
                    elide: Text.ElideRight
                }
                // Another VPN app holds the traffic: its warning and the button that opens it, in the
                // second line's place.
                Row {
                    id: otherVpn
                    objectName: "panelOtherVpn"
                    x: 16
                    visible: window.panel.otherVpnRow
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: window.panel.otherVpnMessage
                    HoverHandler { id: otherVpnHover }
                    KitToolTip {
                        text: window.panel.otherVpnWhy
                        shown: otherVpnHover.hovered
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, column.width - 16 - otherVpnOpen.width - otherVpn.spacing)
                        text: window.panel.otherVpnLine
                        textFormat: Text.PlainText
                        font: WrenFont.medium(11)
                        color: Theme.amber
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    WidePillButton {
                        id: otherVpnOpen
                        objectName: "panelOtherVpnOpen"
                        anchors.verticalCenter: parent.verticalCenter
                        height: 22
                        text: window.panel.otherVpnOpenLabel
                        solid: false
                        Accessible.ignored: true
                        onClicked: window.panel.openOtherVpn()
                    }
                }
            }

            // Main button, and the pause under it.
            Column {
                width: parent.width
                spacing: 0
                SolidButton {
                    objectName: "panelMain"
                    width: parent.width
                    visible: window.panel.mainSolid
                    text: Language.l(window.panel.mainLabel)
                    onClicked: window.panel.pressMain()
                }
                GhostButton {
                    objectName: "panelMain"
                    width: parent.width
                    visible: !window.panel.mainSolid
                    text: Language.l(window.panel.mainLabel)
                    onClicked: window.panel.pressMain()
                }
                FooterLink {
                    objectName: "menubar_pause"
                    width: parent.width
                    height: 24
                    visible: window.panel.canPause
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: WrenFont.medium(12)
                    text: Language.l("Pause") + " · " + Language.l("{0} min").replace("{0}", "15")
                    run: () => window.panel.pause()
                }
            }

            // Locations: heading with "All…", then the list.
            Column {
                width: parent.width
                spacing: 4
                Item {
                    width: parent.width
                    height: heading.implicitHeight
                    Text {
                        id: heading
                        text: Language.l(window.panel.locationsHeading)
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(11)
                        color: Theme.textDim
                    }
                    FooterLink {
                        anchors.right: parent.right
                        text: Language.l("All…")
                        font: WrenFont.regular(11)
                        run: () => window.panel.openAll()
                    }
                }
                ListView {
                    id: list
                    objectName: "trayLocations"
                    width: parent.width
                    height: window.panel.listHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: window.panel.entries
                    currentIndex: window.panel.highlightedIndex
                    highlightFollowsCurrentItem: false
                    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        width: ListView.view.width
                        height: 30
                        radius: 6
                        color: window.panel.litIds.indexOf(modelData.id) >= 0 ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08) : "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: Language.l(modelData.accessibleName)
                        Accessible.selected: modelData.selected
                        HoverHandler {
                            onHoveredChanged: {
                                if (hovered) window.panel.hovered = row.modelData.id
                                else if (window.panel.hovered === row.modelData.id) window.panel.hovered = ""
                            }
                        }
                        TapHandler { onTapped: window.panel.click(row.modelData.id) }
                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            spacing: 10
                            Item {
                                width: 18; height: 18
                                anchors.verticalCenter: parent.verticalCenter
                                FlagBadge {
                                    anchors.centerIn: parent
                                    visible: !row.modelData.fastest
                                    countryCode: row.modelData.country
                                    size: 18
                                    opacity: row.modelData.down ? 0.5 : 1
                                }
                                PhIcon {
                                    anchors.centerIn: parent
                                    visible: row.modelData.fastest
                                    icon: "bolt"
                                    size: 12
                                    color: Theme.textDim
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Language.l(row.modelData.name)
                                textFormat: Text.PlainText
                                font: WrenFont.regular(13)
                                color: row.modelData.enabled ? Theme.text : Theme.textFaint
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !row.modelData.fastest
                                text: Language.l(row.modelData.city)
                                textFormat: Text.PlainText
                                font: WrenFont.regular(11)
                                color: Theme.textFaint
                            }
                        }
                        Item {
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: trailingText.visible ? trailingText.implicitWidth : bars.visible ? bars.width : check.visible ? check.width : 0
                            height: 14
                            Text {
                                id: trailingText
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.modelData.trailing === "shortcut" || row.modelData.trailing === "unavailable"
                                text: row.modelData.trailing === "shortcut" ? "Ctrl+Shift+F" : Language.l("Unavailable")
                                textFormat: Text.PlainText
                                font: WrenFont.regular(11)
                                color: row.modelData.trailing === "unavailable" ? Theme.amber : Theme.textFaint
                            }
                            PhIcon {
                                id: check
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.modelData.trailing === "check"
                                icon: "check"
                                size: 12
                                color: row.modelData.active ? Theme.mint : Theme.textDim
                            }
                            Row {
                                id: bars
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.modelData.trailing === "bars"
                                Repeater {
                                    model: bars.visible ? 1 : 0
                                    LatencyBars { grade: row.modelData.grade }
                                }
                            }
                        }
                    }
                }
            }

            // Switches.
            Column {
                width: parent.width
                spacing: 2
                visible: window.panel.signedIn
                SwitchLine {
                    title: "Kill switch"
                    on: window.panel.killSwitch
                    onFlipped: on => window.panel.setKillSwitch(on)
                }
                SwitchLine {
                    title: "Auto-connect"
                    on: window.panel.autoConnect
                    onFlipped: on => window.panel.setAutoConnect(on)
                }
                SwitchLine {
                    title: "Block trackers"
                    on: window.panel.blockTrackers
                    enabled: window.panel.blockTrackersEnabled
                    onFlipped: on => window.panel.setBlockTrackers(on)
                }
            }

            // Attention line.
            Item {
                width: parent.width
                height: 20
                visible: window.panel.attention
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Language.l("Wren needs your attention")
                    textFormat: Text.PlainText
                    font: WrenFont.medium(12)
                    color: Theme.amber
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: Language.l("Open")
                    textFormat: Text.PlainText
                    font: WrenFont.regular(12)
                    color: Theme.textDim
                }
                TapHandler { onTapped: window.panel.openMain() }
            }

            Rectangle { width: parent.width; height: 1; color: Theme.hairline }

            // Account row.
            Rectangle {
                id: account
                objectName: "panelAccount"
                width: parent.width
                height: 32
                radius: 6
                visible: window.panel.signedIn
                color: window.panel.hovered === "account" ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06) : "transparent"
                HoverHandler {
                    onHoveredChanged: window.panel.hovered = hovered ? "account" : ""
                }
                TapHandler { onTapped: window.panel.openAccount() }
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    spacing: 10
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24; height: 24; radius: 12
                        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.1)
                        Text {
                            anchors.centerIn: parent
                            text: Language.l(window.panel.avatar)
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(11)
                            color: Theme.text
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: account.width - 52
                        text: Language.l(window.panel.accountLabel)
                        textFormat: Text.PlainText
                        font: WrenFont.regular(12)
                        color: Theme.text
                        elide: Text.ElideMiddle
                    }
                }
            }

            // Footer.
            Item {
                objectName: "panelFooter"
                width: parent.width
                height: openLink.implicitHeight
                FooterLink { id: openLink; text: Language.l("Open Wren VPN"); run: () => window.panel.openMain() }
                Row {
                    anchors.right: parent.right
                    spacing: 16
                    FooterLink { text: Language.l("Settings…"); run: () => window.panel.openSettings() }
                    FooterLink { text: Language.l("Quit"); run: () => window.panel.quit() }
                }
            }
        }
    }
}
