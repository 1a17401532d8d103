// The dotted world with the service's places as pins, the selected pin highlighted, the user's own
// place (home) and the route from home to the server in use. Everything comes from its inputs; the
// land dots are one texture painted only on resize, and only the pulses and the route move per frame,
// while they can be seen. Places are in unit coordinates of the map.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: view

    /// Each pin {id, x, y, label}; drawn in list order; ids are distinct.
    property var pins: []
    /// The selected pin's id; "" when nothing is selected.
    property string selectedId: ""
    property bool connected: false
    property bool connecting: false
    /// {homeX, homeY, serverX, serverY (both absent when the server has no place), phase: "off",
    /// "connecting" or "connected"}; null for no route (then no arc and no home marker).
    property var route: null
    /// Label the home marker instead of the selected pin.
    property bool homeLabel: true

    /// Whether the pulses or the route move.
    readonly property bool animating: clock.running
    /// Seconds since the first of January 2001, UTC, at the last frame (the phase of every pulse).
    property real now: 0
    /// The time the drawing uses: `now`, or a fixed phase while animations are frozen.
    readonly property real shownNow: Theme.frozen ? 0 : now
    readonly property alias dots: dots

    readonly property real mapWidth: Math.min(width, height * dots.aspect)
    readonly property real mapHeight: mapWidth / dots.aspect
    readonly property bool reduceMotion: Theme.reduceMotion
    readonly property var selectedPin: {
        if (view.selectedId === "") return null
        for (const p of view.pins) if (p.id === view.selectedId) return p
        return null
    }
    readonly property bool hasRoute: view.route !== null && view.route !== undefined
    readonly property bool routeHasServer: hasRoute && view.route.serverX !== undefined && view.route.serverY !== undefined
    readonly property bool selectedNearHome: {
        if (!hasRoute || selectedPin === null) return false
        const dx = (selectedPin.x - view.route.homeX) * mapWidth, dy = (selectedPin.y - view.route.homeY) * mapHeight
        return Math.sqrt(dx * dx + dy * dy) < 40
    }
    readonly property bool arcShown: routeHasServer && view.route.phase !== "off"
    readonly property bool pulsing: selectedPin !== null && (view.connected || view.connecting)

    implicitWidth: 600
    implicitHeight: 600 / dots.aspect
    Accessible.ignored: true

    MotionGate { id: motion; target: view }

    FrameAnimation {
        id: clock
        running: motion.open && !view.reduceMotion && (view.pulsing || view.arcShown)
        onTriggered: view.now = Date.now() / 1000 - 978307200
    }

    Item {
        id: map
        width: view.mapWidth
        height: view.mapHeight
        anchors.centerIn: parent

        WorldDotsLayer {
            id: dots
            objectName: "dots"
            anchors.fill: parent
            color: Theme.dark ? Qt.alpha(Theme.textFaint, 0.42) : Qt.alpha(Theme.hairlineHi, 0.95)
        }

        RouteArc {
            id: arc
            objectName: "arc"
            anchors.fill: parent
            visible: view.arcShown
            home: view.hasRoute ? Qt.point(view.route.homeX, view.route.homeY) : Qt.point(0, 0) // qmllint disable
            server: view.routeHasServer ? Qt.point(view.route.serverX, view.route.serverY) : Qt.point(0, 0) // qmllint disable
            color: Theme.mint
            connected: view.hasRoute && view.route.phase === "connected"
            readonly property real growth: {
                const l = (view.shownNow % 1.6) / 1.6
                return l * l * (3 - 2 * l)
            }
            progress: view.reduceMotion || connected ? 1 : growth
        }
        Rectangle {
            id: traveller
            objectName: "traveller"
            readonly property real k: (view.shownNow % 2.8) / 2.8
            readonly property point at: arc.visible ? arc.pointAt(k) : Qt.point(0, 0) // qmllint disable
            visible: arc.visible && arc.connected && !view.reduceMotion
            x: at.x - 2.5 // qmllint disable
            y: at.y - 2.5 // qmllint disable
            width: 5
            height: 5
            radius: 2.5
            color: Theme.mint
            opacity: Math.min(1, 8 * Math.min(k, 1 - k))
            SoftGlow {  // its shadow
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 2.5
                blur: 2
                color: Theme.mint
                peakOpacity: 0.9
                z: -1
            }
        }

        Repeater {
            model: view.pins
            delegate: Item {
                id: pin
                required property var modelData
                readonly property bool selected: view.selectedId !== "" && modelData.id === view.selectedId
                x: modelData.x * map.width
                y: modelData.y * map.height

                Rectangle {
                    visible: !pin.selected
                    x: -3.5; y: -3.5; width: 7; height: 7; radius: 3.5
                    color: Theme.textDim
                }
                Item {
                    visible: pin.selected && view.connected
                    SoftGlow {  // a 40-point disc blurred by 10 points
                        objectName: "pinGlow"
                        x: -50; y: -50; width: 100; height: 100
                        radius: 20; blur: 10
                        color: Theme.mint
                        peakOpacity: Theme.dark ? 0.28 : 0.22
                    }
                    PulseRing { x: -28; y: -28; tint: Theme.mint; period: 2.4; still: view.reduceMotion; now: view.shownNow }
                    Rectangle { x: -4; y: -4; width: 8; height: 8; radius: 4; color: Theme.mint }
                    Rectangle {
                        x: -5; y: -5; width: 10; height: 10; radius: 5
                        color: "transparent"; border.width: 1.5; border.color: Theme.base
                    }
                }
                Item {
                    visible: pin.selected && view.connecting && !view.connected
                    PulseRing { x: -28; y: -28; tint: Theme.mint; period: 1.4; still: view.reduceMotion; now: view.shownNow }
                    Rectangle { x: -3.5; y: -3.5; width: 7; height: 7; radius: 3.5; color: Qt.alpha(Theme.mint, 0.7) }
                }
                Item {
                    visible: pin.selected && !view.connected && !view.connecting
                    Rectangle { x: -11; y: -11; width: 22; height: 22; radius: 11; color: Qt.alpha(Theme.text, 0.1) }
                    Rectangle {
                        x: -9; y: -9; width: 18; height: 18; radius: 9
                        color: "transparent"; border.width: 1.5; border.color: Qt.alpha(Theme.text, 0.75)
                    }
                    Rectangle { x: -4; y: -4; width: 8; height: 8; radius: 4; color: Theme.text }
                }
                MapChip {
                    objectName: "pinLabel"
                    visible: pin.selected && !view.homeLabel && (pin.modelData.label ?? "") !== ""
                    x: -width / 2
                    y: (view.connected || view.connecting ? 22 : 18) - height / 2
                    text: Language.l(pin.modelData.label ?? "")
                    textColor: view.connected ? Theme.mint : Theme.text
                    suffix: view.selectedNearHome ? Language.l(" · You") : ""
                    suffixColor: view.connected ? Theme.mint : Theme.amber
                }
            }
        }

        Column {
            id: home
            objectName: "home"
            readonly property bool on: view.hasRoute && view.route.phase === "connected"
            readonly property bool alone: on && !view.routeHasServer
            visible: view.hasRoute && (view.selectedPin === null || !view.selectedNearHome || view.homeLabel)
            spacing: 4
            x: (view.hasRoute ? view.route.homeX * map.width : 0) - width / 2
            y: (view.hasRoute ? view.route.homeY * map.height : 0) + (height > 0 ? 10 : 0) - height / 2

            // The symbol: the shield while connected to a placed server, else the amber target. Each
            // comes and goes with a fade (the shield also grows in) over 0.3 s, ease-out.
            Item {
                objectName: "symbol"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: shield.opacity > 0 || target.opacity > 0
                width: 22
                height: target.opacity > 0 ? 22 : 16
                Item {
                    id: shield
                    objectName: "shield"
                    anchors.centerIn: parent
                    width: 16; height: 16
                    opacity: home.on && view.routeHasServer ? 1 : 0
                    visible: opacity > 0
                    scale: 0.6 + 0.4 * opacity
                    Behavior on opacity { enabled: !Theme.reduceMotion && !Theme.frozen; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } } // qmllint disable
                    PhIcon { anchors.centerIn: parent; icon: "shield"; filled: true; size: 16; color: Theme.mint }
                    PhIcon { anchors.centerIn: parent; icon: "check"; size: 8; color: Theme.base }
                }
                Item {
                    id: target
                    objectName: "target"
                    anchors.centerIn: parent
                    width: 22; height: 22
                    opacity: home.on ? 0 : 1
                    visible: opacity > 0
                    Behavior on opacity { enabled: !Theme.reduceMotion && !Theme.frozen; NumberAnimation { duration: 300; easing.type: Easing.OutCubic } } // qmllint disable
                    Rectangle { anchors.fill: parent; radius: 11; color: Qt.alpha(Theme.amber, 0.18) }
                    Rectangle {
                        anchors.centerIn: parent; width: 16; height: 16; radius: 8
                        color: "transparent"; border.width: 1.5; border.color: Qt.alpha(Theme.amber, 0.8)
                    }
                    Rectangle { anchors.centerIn: parent; width: 7; height: 7; radius: 3.5; color: Theme.amber }
                }
            }
            MapChip {
                objectName: "you"
                visible: !view.homeLabel && !home.alone
                anchors.horizontalCenter: parent.horizontalCenter
                text: Language.l("You")
                textColor: home.on ? Theme.mint : Theme.amber
            }
            Item {
                visible: view.homeLabel
                anchors.horizontalCenter: parent.horizontalCenter
                width: hidden.width
                height: hidden.height + (home.alone ? 22 : 0)
                MapChip {
                    id: hidden
                    objectName: "homeLabel"
                    y: home.alone ? 22 : 0
                    text: Language.l(home.on ? "Your location is hidden" : "Your location is visible")
                    textColor: Theme.textDim
                    fontSize: 10
                    horizontalInset: 5
                    verticalInset: 1
                    fill: 0.75
                }
            }
        }
    }
}
