// The title of a home card: 16-point semibold in `tint`, steady digits with `figures`, one line (two
// with large text), shrinking to three quarters of its size before it is cut.
import QtQuick
import Wren.Ui

Text {
    id: title

    property color tint: Theme.text
    property bool figures: false
    property bool largeText: false

    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    maximumLineCount: title.largeText ? 2 : 1
    elide: Text.ElideRight
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: Math.max(1, Math.floor(WrenFont.semibold(16).pixelSize * 0.75))
    minimumPointSize: Math.max(1, Math.floor(WrenFont.semibold(16).pointSize * 0.75))
    font: title.figures ? WrenFont.steadyDigits(WrenFont.semibold(16)) : WrenFont.semibold(16)
    color: title.tint
}
