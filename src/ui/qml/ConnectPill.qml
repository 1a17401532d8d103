// The wide, pill-shaped connect control: the brand mark and the caption on the control fill, or, while
// busy, on the surface with a hairline outline and a short mint bar sweeping along the bottom edge
// from just left of the pill to just past its right edge, once per 1.4 seconds. Each busy period
// starts the sweep afresh from the left. A paused tunnel counts as not on.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: pill

    /// The tunnel state to show (TunnelLook.Kind).
    property alias kind: look.kind
    property alias paused: look.paused
    /// Run on a click; null for a pill that only shows.
    property var run: null
    readonly property alias look: look
    /// The sweep's place along its way, 0 to 1 (0 while there is no sweep).
    readonly property real sweepPhase: sweepLoader.item !== null ? (sweepLoader.item as PillSweep).phase : 0
    /// Whether any looping animation of the pill runs.
    readonly property bool animating: sweepLoader.item !== null && (sweepLoader.item as PillSweep).animating

    implicitWidth: row.implicitWidth + 48
    implicitHeight: 64
    padding: 0

    Accessible.role: Accessible.Button
    Accessible.name: text
    text: Language.l(look.pillCaption)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: {
        const handler = pill.run
        if (typeof handler === "function") handler()
    }

    TunnelLook { id: look }
    PressGive { id: give; pressed: pill.down }

    contentItem: Item {
        scale: give.shownScale
        opacity: give.shownOpacity

        Rectangle {
            objectName: "capsule"
            anchors.fill: parent
            radius: height / 2
            color: look.busy ? Theme.surface : Theme.controlFill
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 16
            BrandMark {
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter
                color: look.busy ? Theme.mint : Theme.controlInk
                Accessible.ignored: true
            }
            Text {
                objectName: "caption"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                textFormat: Text.PlainText
                font: WrenFont.title
                color: look.busy ? Theme.mint : Theme.controlInk
                Accessible.ignored: true
            }
        }
        // The capsule's curve cuts a 2-point bar at the bottom edge to the span where the bar's middle
        // line lies inside the capsule.
        Item {
            readonly property real r: parent.height / 2
            readonly property real inset: r - Math.sqrt(Math.max(0, r * r - (r - 1) * (r - 1)))
            x: inset
            width: parent.width - 2 * inset
            height: 2
            anchors.bottom: parent.bottom
            clip: true
            Loader {
                id: sweepLoader
                objectName: "sweep"
                active: look.busy
                x: -parent.x
                width: pill.width
                height: 2
                sourceComponent: PillSweep {}
            }
        }
        Rectangle {
            objectName: "outline"
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: look.busy ? Theme.hairlineHi : "transparent"
        }
    }
    background: FocusRing { target: pill; baseRadius: pill.height / 2 }
}
