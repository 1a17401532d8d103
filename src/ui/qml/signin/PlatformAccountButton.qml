// The platform-account sign-in button: black with white content on a light appearance, white with
// black content on a dark one. No screen of this desktop build shows it (there is no provider); the
// caller connects `clicked` to the coordinator's start.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: control

    readonly property color fill: Theme.dark ? "#ffffff" : "#000000"
    readonly property color ink: Theme.dark ? "#000000" : "#ffffff"

    implicitWidth: Math.max(36, label.implicitWidth + 32)
    implicitHeight: Metrics.controlHeight
    text: Language.l("Continue with Apple")
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Text {
        id: label
        objectName: "label"
        text: control.text
        textFormat: Text.PlainText
        font: WrenFont.semibold(Metrics.buttonText)
        color: control.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        objectName: "fill"
        radius: Metrics.radiusMd
        color: control.fill
        FocusRing { target: control }
    }
}
