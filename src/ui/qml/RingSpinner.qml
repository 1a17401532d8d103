// A partial ring that turns clockwise, one turn per `period` seconds (three times as long with reduce
// motion on). It turns only while it can be seen (see MotionGate) and keeps its angle through
// relayouts, appearance changes and hiding: it resumes where it stopped, never from the start.
// Each frame draws the arc at its angle, antialiased, and repaints only the small tiles its two ends
// pass through (see RingSweep): smooth on every scene graph, and cheaper than turning a picture.
// It steps under 30 times a second (see TurnClock), not at the display's rate.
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
    property alias angle: turn.angle
    readonly property bool animating: turn.ticking
    readonly property real turnSeconds: period * (Theme.reduceMotion ? 3 : 1)

    MotionGate { id: motion; target: spinner }

    RingSweep {
        objectName: "ring"
        anchors.fill: parent
        fraction: spinner.fraction
        lineWidth: spinner.lineWidth
        color: Theme.mint
        angle: Theme.frozen ? 0 : spinner.angle
    }

    TurnClock {
        id: turn
        period: spinner.turnSeconds
        running: motion.open
    }
}
