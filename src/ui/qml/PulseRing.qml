// A ring that grows from 10 to 54 points and fades out once per `period` seconds, at the phase of the
// wall clock `now` (seconds), so every map on screen pulses in step. Still: a quiet 26-point ring.
import QtQuick
import Wren.Ui

Item {
    id: pulse

    property color tint
    property real period: 2.4
    property bool still: false
    /// Seconds of the wall clock the phase is taken from.
    property real now: 0
    readonly property real phase: (pulse.now % pulse.period) / pulse.period

    width: 56
    height: 56

    Rectangle {
        anchors.centerIn: parent
        width: pulse.still ? 26 : 10 + 44 * pulse.phase
        height: width
        radius: width / 2
        color: "transparent"
        border.width: pulse.still ? 1 : 1.2
        border.color: Qt.alpha(pulse.tint, pulse.still ? 0.45 : 0.55 * (1 - pulse.phase))
    }
}
