// The keyboard focus indicator of an interactive component: a ring just outside its background,
// shown only while the focus came from the keyboard.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    /// The control whose visual focus shows the ring.
    property T.Control target: null
    /// The corner radius of the shape the ring follows.
    property real baseRadius: Metrics.radiusMd
    /// The control's own fill, which the ring must stand apart from.
    property color fill: "transparent"

    anchors.fill: parent
    anchors.margins: -3
    radius: baseRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.ringStandsApart(fill, Theme.mint, Theme.base) ? Theme.mint : Theme.text
    visible: target !== null && target.visualFocus === true
}
