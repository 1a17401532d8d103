// A ring stroked inside its edge, dashed or whole: `lineWidth` wide in `color`, with `dash` points on
// and `gap` off along the circle (no gap draws it whole). Painted, so it draws the same on every
// scene graph; hidden from assistive technology.
import QtQuick
import Wren.Ui

Canvas {
    id: ring

    property color color: Theme.mint
    property real lineWidth: 1.5
    property real dash: 3
    property real gap: 4

    Accessible.ignored: true
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const r = Math.min(width, height) / 2 - lineWidth / 2
        if (r <= 0) return
        ctx.strokeStyle = ring.color
        ctx.lineWidth = ring.lineWidth
        if (ring.gap > 0) ctx.setLineDash([ring.dash / ring.lineWidth, ring.gap / ring.lineWidth])
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
        ctx.stroke()
    }
}
