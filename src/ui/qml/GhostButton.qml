// A secondary action: no fill, a 1-point hairline outline inside the frame, label in `tint`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: control

    property color tint: Theme.text

    implicitWidth: Math.max(36, label.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Metrics.controlHeight, label.implicitHeight + topPadding + bottomPadding)
    horizontalPadding: 16
    verticalPadding: 8
    font: WrenFont.medium(Metrics.buttonText)
    opacity: down ? 0.7 : 1

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.tint
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: Metrics.radiusMd
        color: "transparent"
        border.width: 1
        border.color: Theme.hairlineHi
        FocusRing { target: control }
    }
}
