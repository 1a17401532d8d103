// The pointer of the settings picture: an arrow whose tip is the box's top left corner, and the click
// ring centred on the tip while `pressed`; drawn at `zoom` times its design size.
import QtQuick
import Wren.Ui

Item {
    id: cursor

    property bool pressed: false
    property real zoom: 1

    width: 13 * zoom
    height: 19 * zoom

    Rectangle {
        objectName: "clickRing"
        x: -11 * cursor.zoom
        y: -11 * cursor.zoom
        width: 22 * cursor.zoom
        height: 22 * cursor.zoom
        radius: width / 2
        color: "transparent"
        border.width: 2 * cursor.zoom
        border.color: Theme.mint
        opacity: cursor.pressed ? 1 : 0
    }
    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const c = getContext("2d")
            const w = width, h = height
            c.reset()
            c.beginPath()
            c.moveTo(0, 0)
            c.lineTo(0, 0.8 * h)
            c.lineTo(0.3 * w, 0.62 * h)
            c.lineTo(0.5 * w, h)
            c.lineTo(0.68 * w, 0.92 * h)
            c.lineTo(0.48 * w, 0.56 * h)
            c.lineTo(w, 0.56 * h)
            c.closePath()
            c.fillStyle = "#000000"
            c.fill()
            c.lineWidth = 1.2 * cursor.zoom
            c.strokeStyle = "#ffffff"
            c.stroke()
        }
    }
}
