// An on/off setting drawn as a switch, the one toggle style of the desktop kit: a 36 x 20 track, the
// accent when on and the faint ink when off (either stands 3:1 apart from the page and the card), with
// a knob that slides, white or the page's darkest, whichever stands further apart from the track. The caller owns the value: a
// click emits `toggled(on)` and the caller sets `checked`. `text` is an English label, looked up.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.CheckBox {
    id: control

    // A click asks, it does not set: the next state is the present one until the caller sets `checked`.
    // A check box, so the accessibility tree reads a checkable control and its on/off state.
    signal toggled(bool on)

    nextCheckState: function() { return control.checkState }
    indicator: null
    spacing: 10
    implicitWidth: leftPadding + rightPadding + (label.text.length > 0 ? label.implicitWidth + spacing : 0) + track.width
    implicitHeight: Math.max(28, label.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: label.text
    onClicked: control.toggled(!control.checked)
    Keys.onReturnPressed: clicked()

    contentItem: Item {
        Text {
            id: label
            anchors.left: parent.left
            anchors.right: track.left
            anchors.rightMargin: control.spacing
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: control.text.length > 0 ? Language.l(control.text) : ""
            textFormat: Text.PlainText
            font: WrenFont.body
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Rectangle {
            id: track
            objectName: "track"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 20
            radius: 10
            color: control.checked ? Theme.mint : Theme.textFaint
            opacity: control.enabled ? 1 : 0.5
            Rectangle {
                objectName: "knob"
                y: 2
                x: control.checked !== LayoutMirroring.enabled ? parent.width - width - 2 : 2
                width: 16
                height: 16
                radius: 8
                color: KitContrast.inkOn(track.color, Qt.rgba(1, 1, 1, 1), Theme.base)
                Behavior on x {
                    enabled: !Theme.reduceMotion && !Theme.frozen
                    NumberAnimation { duration: 150; easing.type: Easing.OutCubic } // qmllint disable
                }
            }
            FocusRing { target: control; baseRadius: 10; fill: track.color }
        }
    }
}
