// A partial ring that turns clockwise, one turn per `period` seconds (three times as long with reduce
// motion on). It turns only while it can be seen (see MotionGate) and keeps its angle through
// relayouts, appearance changes and hiding: it resumes where it stopped, never from the start.
import QtQuick
import Wren.Ui

Item {
    id: spinner

    /// The part of the circle drawn, 0 to 1.
    property real fraction: 8 / 9
    /// Seconds per turn.
    property real period: 1.4
    property real lineWidth: 2
    /// The current turn in degrees, clockwise from the top.
    property real angle: 0
    readonly property bool animating: turn.running
    readonly property real turnSeconds: period * (Theme.reduceMotion ? 3 : 1)

    MotionGate { id: motion; target: spinner }

    RingArc {
        objectName: "ring"
        anchors.fill: parent
        fraction: spinner.fraction
        lineWidth: spinner.lineWidth
        color: Theme.mint
        rotation: Theme.frozen ? 0 : spinner.angle
    }

    FrameAnimation {
        id: turn
        running: motion.open && spinner.turnSeconds > 0
        onTriggered: spinner.angle = (spinner.angle + 360 * frameTime / spinner.turnSeconds) % 360
    }
}
