// The connect pill's busy highlight: a mint bar 0.3 of the width wide that travels from -0.3 of the
// width to the full width, linearly, once per 1.4 seconds, while it can be seen. A new sweep starts
// at the left.
import QtQuick
import Wren.Ui

Item {
    id: sweep

    /// The place along the way, 0 to 1.
    property real phase: 0
    readonly property bool animating: travel.running

    Accessible.ignored: true

    MotionGate { id: motion; target: sweep }

    Rectangle {
        objectName: "bar"
        x: -0.3 * sweep.width + sweep.phase * 1.3 * sweep.width
        width: 0.3 * sweep.width
        height: 2
        color: Theme.mint
    }

    FrameAnimation {
        id: travel
        running: motion.open
        // With reduce motion on the sweep slows to a third.
        onTriggered: sweep.phase = (sweep.phase + frameTime / (1.4 * (Theme.reduceMotion ? 3 : 1))) % 1
    }
}
