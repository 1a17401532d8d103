// Every component of Wren.Ui in each of its states, in the current appearance.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren design kit"
    color: Theme.base

    component Caption: Text {
        font: WrenFont.micro
        color: Theme.textFaint
    }

    PageHost {
        anchors.fill: parent

        Row {
            x: 16; y: 16
            spacing: 24

            // Buttons and page chrome.
            Column {
                width: 300
                spacing: 10
                Caption { text: "Buttons: normal, pressed" }
                SolidButton { width: 300; text: "Connect" }
                SolidButton { width: 300; text: "Connect (pressed)"; down: true }
                DestructiveButton { width: 300; text: "Delete this computer" }
                DestructiveButton { width: 300; text: "Delete (pressed)"; down: true }
                GhostButton { width: 300; text: "Not now" }
                GhostButton { width: 300; text: "Not now (pressed)"; down: true }
                SolidButton { width: 300; tint: Theme.sky; text: "Tinted" }
                Row {
                    spacing: 8
                    SmallSolidButton { label: "Add" }
                    SmallSolidButton { label: "Add site"; run: () => {} }
                }
                Caption { text: "Brand" }
                Row {
                    spacing: 16
                    BrandLockup {}
                    BrandMark { width: 52; height: 41; color: Theme.mint }
                }
                Caption { text: "Panels" }
                Panel { width: 300; Text { text: "A plain panel"; font: WrenFont.body; color: Theme.text } }
                Panel { width: 300; run: () => {}; Text { text: "A panel that is a button"; font: WrenFont.body; color: Theme.text } }
                ControlPanel { width: 300; height: 60 }
                FlightPathHero { width: 300; height: 120 }
            }

            // Page chrome, rows.
            Column {
                width: 420
                spacing: 6
                Header { width: 420; contentWidth: 640 }
                PageTitle { width: 420; text: "Account" }
                SectionLabel { width: 420; label: "Devices" }
                SectionHeader { width: 420; title: "Europe"; count: 12; action: "Show all" }
                LinkRow { width: 420; title: "Help centre"; value: "Online"; iconName: "help" }
                LinkRow { width: 200; title: "Contact the support team"; value: "E-mail"; iconName: "mail" }
                Caption { text: "Progress: 0, 40 %, 150 %" }
                ThinBar { width: 420; fraction: 0 }
                ThinBar { width: 420; fraction: 0.4 }
                ThinBar { width: 420; fraction: 1.5; tint: Theme.amber }
                Caption { text: "Flags, icons" }
                Row {
                    spacing: 10
                    FlagBadge { countryCode: "de" }
                    FlagBadge { countryCode: "JP" }
                    FlagBadge { countryCode: "zz" }
                    FlagBadge { countryCode: "gb"; size: 20 }
                    RowIcon { icon: "gear" }
                    PhIcon { icon: "shield"; size: 24 }
                    PhIcon { icon: "shield"; size: 24; soft: Theme.hairlineHi }
                    PhIcon { icon: "checkCircle"; size: 24; filled: true; color: Theme.mint }
                    ThemeSymbol { choice: "system" }
                    ThemeSymbol { choice: "light" }
                    ThemeSymbol { choice: "dark" }
                    ThemeMenu {}
                }
                Caption { text: "Switches, adaptive picker, flow layout" }
                Row {
                    spacing: 16
                    SwitchToggle { text: "Kill switch"; checked: true }
                    SwitchToggle { text: "Auto-connect"; checked: false }
                }
                AdaptivePicker { width: 420; options: ["Auto", "Light", "Dark"]; selected: 2 }
                FlowLayout {
                    width: 420
                    Repeater {
                        model: ["Europe", "North America", "Asia Pacific", "South America", "Africa", "Middle East"]
                        MapChip { required property string modelData; text: modelData; textColor: Theme.text }
                    }
                }
            }

            // The list kit.
            Column {
                width: 420
                ListPageTitle { width: 420; text: "Settings" }
                ListSection { width: 420; title: "Connection"; first: true }
                ListRow { width: 420; title: "Auto-connect"; iconName: "autoConnect"; sub: "On untrusted networks"; run: () => {} }
                ListDivider { width: 420 }
                ListRow { width: 420; title: "Kill switch"; iconName: "killSwitch"; run: () => {}; down: true }
                ListDivider { width: 420 }
                ListRow { width: 420; title: "No icon, no action" }
                ListDivider { width: 420 }
                ListRow {
                    width: 420; title: "Trailing view"; iconName: "moon"; run: () => {}
                    trailing: Component { Text { text: "Dark"; font: WrenFont.caption; color: Theme.textFaint } }
                }
                ListSection { width: 420; title: "Sites"; value: "128" }
                ListRow { width: 420; title: "Semibold title"; semibold: true; sub: "Verbatim subtitle"; verbatimSub: true }
                ListRow {
                    width: 420; title: "Leading view"
                    leading: Component { FlagBadge { countryCode: "fr"; size: 24 } }
                }
                Item { width: 1; height: 8 }
                SlidingChoice {
                    id: choice
                    width: 420
                    options: ["Auto", "Light", "Dark"]
                    selected: 1
                    onChose: index => choice.selected = index
                }
                Row {
                    spacing: 16
                    ListChevron {}
                    Item {
                        width: 16; height: 16
                        LayoutMirroring.enabled: true
                        LayoutMirroring.childrenInherit: true
                        ListChevron {}
                    }
                }
            }
            // Connect controls, latency bars, the notice page.
            Column {
                width: 300
                spacing: 8
                Caption { text: "Connect orb: connected, connecting, disconnected, paused" }
                Grid {
                    columns: 2
                    spacing: 8
                    ConnectOrb { diameter: 100; kind: TunnelLook.Connected }
                    ConnectOrb { diameter: 100; kind: TunnelLook.Connecting }
                    ConnectOrb { diameter: 100; kind: TunnelLook.Disconnected }
                    ConnectOrb { diameter: 100; kind: TunnelLook.Connected; paused: true }
                }
                Caption { text: "Connect pill: idle, busy" }
                ConnectPill { width: 300; kind: TunnelLook.Disconnected }
                ConnectPill { width: 300; kind: TunnelLook.Connecting }
                Caption { text: "Latency: good, fair, poor, unknown" }
                Row {
                    spacing: 12
                    LatencyBars { grade: LatencyLook.Good }
                    LatencyBars { grade: LatencyLook.Fair }
                    LatencyBars { grade: LatencyLook.Poor }
                    LatencyBars { grade: LatencyLook.Unknown }
                }
                Caption { text: "Notice page" }
                NoticePage {
                    width: 300; height: 260
                    title: "Reset this computer?"
                    message: "Your settings on this computer are removed."
                    primaryLabel: "Reset"
                    destructive: true
                    secondaryLabel: "Cancel"
                    onClose: () => {}
                }
                Hairline { width: 300 }
            }

            // The world map, the language picker, the gate page.
            Column {
                width: 320
                spacing: 8
                Caption { text: "World map: connected route, selected pin" }
                WorldMapView {
                    width: 320; height: 160
                    pins: [{id: "lis", x: 0.47, y: 0.33, label: "Lisbon"}, {id: "fra", x: 0.52, y: 0.27, label: "Frankfurt"},
                           {id: "nyc", x: 0.3, y: 0.32, label: "New York"}, {id: "sgp", x: 0.78, y: 0.58, label: "Singapore"}]
                    selectedId: "fra"
                    connected: true
                    route: ({homeX: 0.3, homeY: 0.32, serverX: 0.52, serverY: 0.27, phase: "connected"})
                    homeLabel: false
                }
                Caption { text: "Language picker" }
                LanguagePickerList {}
                Caption { text: "Gate page" }
                GatePage {
                    width: 320; height: 300
                    badge: "SERVICE PAUSED"
                    badgeTint: Theme.amber
                    title: "Back soon"
                    message: "The service is paused for maintenance."
                    detail: "Expected back at 14:00"
                    actionLabel: "Check again"
                    footnote: "Your settings are kept."
                }
                Caption { text: "Other VPN help" }
                OtherVpnHelp {
                    why: "Another VPN app is running on this computer. While it’s on, your internet doesn’t go through Wren."
                    openLabel: "VPN settings"
                    run: () => {}
                }
            }
        }
    }
}
