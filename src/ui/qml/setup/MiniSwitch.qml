// The small switch of the settings picture; `on` runs from 0 (off) to 1 (on).
import QtQuick
import Wren.Ui

Item {
    id: sw

    property real on: 0

    width: 29
    height: 17

    Rectangle { anchors.fill: parent; radius: height / 2; color: Theme.hairlineHi }
    Rectangle { anchors.fill: parent; radius: height / 2; color: Theme.mint; opacity: sw.on }
    Rectangle {
        x: 2 + 12 * sw.on
        y: 2
        width: 13
        height: 13
        radius: 6.5
        color: "#ffffff"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.2)
    }
}
