// The pill-shaped button of the desktop pages, 32 high, as wide as its label plus 16 on each side
// (it never stretches). Solid: the accent fill with the control ink on a dark appearance and white on
// a light one. Outline: no fill, the text colour, a strong hairline border. Drawn at half opacity
// while disabled, at 0.85 while pressed. `text` is shown as given: callers look it up.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: control

    property bool solid: true
    readonly property color ink: solid ? (Theme.dark ? Theme.controlInk : "#ffffff") : Theme.text

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 32
    width: implicitWidth
    height: implicitHeight
    leftPadding: 16
    rightPadding: 16
    opacity: !enabled ? 0.5 : (down ? 0.85 : 1)

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font: WrenFont.semibold(13)
        color: control.ink
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        objectName: "pill"
        radius: height / 2
        color: control.solid ? Theme.mint : "transparent"
        border.width: control.solid ? 0 : 1
        border.color: Theme.hairlineHi
        FocusRing { target: control; baseRadius: 16; fill: parent.color }
    }
}
