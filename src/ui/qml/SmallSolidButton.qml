// A compact solid pill: `label` (looked up) on the accent fill. Without an action it is drawn but is
// not a button; with one, the clickable area is at least 48 high while the pill keeps `height`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: control

    property string label
    /// Stretch to the width the parent gives instead of the label's natural width.
    property bool fillWidth: false
    /// The drawn pill's minimum height.
    property real pillHeight: 40
    /// Run on click; null for a pill that is not a button.
    property var run: null

    readonly property bool interactive: typeof run === "function"

    enabled: interactive
    activeFocusOnTab: interactive
    implicitWidth: pillText.implicitWidth + 32
    implicitHeight: Math.max(interactive ? 48 : 0, pill.height)
    padding: 0
    onClicked: {
        const handler = control.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: clicked()

    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: pillText.text

    contentItem: Item {
        Rectangle {
            id: pill
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: Math.max(control.pillHeight, pillText.implicitHeight)
            radius: Metrics.radiusMd
            color: Theme.accentFill
            FocusRing { target: control; fill: Theme.accentFill }
            Text {
                id: pillText
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: Language.l(control.label)
                textFormat: Text.PlainText
                font: WrenFont.semibold(14)
                color: Theme.onAccent
                maximumLineCount: 1
                elide: control.fillWidth ? Text.ElideRight : Text.ElideNone
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
