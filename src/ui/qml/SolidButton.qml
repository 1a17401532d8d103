// The main action of a page: a full-width button filled with the accent (or `tint`), label in `ink`.
// It takes the width its parent gives it (anchor or lay it out to fill) and is at least 36 high.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: control

    /// The fill; the accent unless a caller picks another.
    property color tint: Theme.mint
    /// The label colour: the control ink on a dark appearance, white on a light one.
    property color ink: Theme.dark ? Theme.controlInk : "#ffffff"

    implicitWidth: Math.max(36, label.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Metrics.controlHeight, label.implicitHeight + topPadding + bottomPadding)
    horizontalPadding: 16
    verticalPadding: 8
    font: WrenFont.semibold(Metrics.buttonText)
    opacity: down ? 0.85 : 1

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.ink
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: Metrics.radiusMd
        color: control.tint
        FocusRing { target: control; fill: control.tint }
    }
}
