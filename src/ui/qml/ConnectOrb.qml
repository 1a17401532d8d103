// The round connect button: a disc of `diameter` with an outline 16 points outside it, a status ring on
// that outline (the spinner while busy, a mint circle while active), the brand mark and the caption.
// A click runs `run`; only the circle through the outline takes clicks. It reads the tunnel state
// through TunnelLook and never changes it.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: orb

    /// The tunnel state to show (TunnelLook.Kind).
    property alias kind: look.kind
    /// The user paused the VPN; the orb then offers to turn it back on.
    property alias paused: look.paused
    property real diameter: 200
    /// Run on a click; null for an orb that only shows.
    property var run: null
    readonly property alias look: look
    /// Whether the spinner is shown (busy).
    readonly property bool spinning: spinnerLoader.active
    /// Whether any looping animation of the orb runs.
    readonly property bool animating: spinnerLoader.item !== null && (spinnerLoader.item as RingSpinner).animating

    implicitWidth: diameter + 32
    implicitHeight: diameter + 32
    padding: 0

    Accessible.role: Accessible.Button
    Accessible.name: look.orbCaption
    Accessible.description: Language.l(look.orbValue)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: {
        const handler = orb.run
        if (typeof handler === "function") handler()
    }

    // Only the disc through the outline responds.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const dx = point.x - orb.width / 2, dy = point.y - orb.height / 2
            const r = (orb.diameter + 32) / 2
            return dx * dx + dy * dy <= r * r
        }
    }

    TunnelLook { id: look }

    // 0 inactive ... 1 active. Only this fades (becoming active or inactive); a theme switch changes
    // the tokens under it at once, so the orb never passes through another appearance's colours.
    property real activeness: look.active ? 1 : 0
    Behavior on activeness {
        enabled: !Theme.reduceMotion && !Theme.frozen
        NumberAnimation { duration: 250; easing.type: Easing.OutCubic } // qmllint disable
    }
    function mix(inactive: color, active: color): color {
        const t = orb.activeness
        return Qt.rgba(inactive.r + (active.r - inactive.r) * t, inactive.g + (active.g - inactive.g) * t,
                       inactive.b + (active.b - inactive.b) * t, inactive.a + (active.a - inactive.a) * t)
    }
    PressGive { id: give; pressed: orb.down }

    contentItem: Item {
        scale: give.shownScale
        opacity: give.shownOpacity

        Rectangle {
            objectName: "fill"
            anchors.centerIn: parent
            width: orb.diameter
            height: orb.diameter
            radius: width / 2
            color: orb.mix(Theme.surface, Theme.controlFill)
        }
        Rectangle {
            objectName: "outline"
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: Theme.hairlineHi
        }
        Loader {
            id: spinnerLoader
            objectName: "spinner"
            anchors.fill: parent
            active: look.busy
            sourceComponent: RingSpinner { fraction: 8 / 9; period: 1.4; lineWidth: 2 }
        }
        Rectangle {
            objectName: "statusRing"
            visible: !look.busy && look.active
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.mint
        }
        Column {
            anchors.centerIn: parent
            spacing: 14
            BrandMark {
                objectName: "glyph"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 0.3 * orb.diameter
                height: 0.3 * orb.diameter
                color: orb.mix(Theme.mint, Theme.controlInk)
                Accessible.ignored: true
            }
            CrossFadeText {
                objectName: "caption"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 0.78 * orb.diameter)
                text: Language.l(look.orbCaption)
                font: WrenFont.title
                color: orb.mix(Theme.mint, Theme.controlInk)
                Accessible.ignored: true
            }
        }
    }
    background: FocusRing { target: orb; baseRadius: orb.width / 2 }
}
