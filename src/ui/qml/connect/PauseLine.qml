// The pause line under the orb: one quiet "Pause" chip that opens into 5 minutes, 15 minutes and
// 1 hour; a choice pauses and closes the line. Shown only while the model allows a pause, and closed
// again whenever it does not.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: line

    required property ConnectLook look
    property bool open: false

    implicitWidth: row.implicitWidth
    implicitHeight: 44

    // Whenever a pause is not possible the line closes, so it always comes back closed.
    readonly property bool allowed: look.canPause
    onAllowedChanged: if (!allowed) open = false

    component Chip: T.AbstractButton {
        id: chip
        property bool filled: false
        implicitWidth: label.implicitWidth + 28
        implicitHeight: 44
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Item {
            Text {
                id: label
                anchors.centerIn: parent
                text: chip.text
                textFormat: Text.PlainText
                font: WrenFont.label
                color: chip.filled ? Theme.text : Theme.textDim
            }
        }
        background: Item {
            Rectangle {
                anchors.centerIn: parent
                width: parent.width
                height: 32
                radius: 8
                color: chip.filled ? Theme.surfaceHi : "transparent"
                FocusRing { target: chip; baseRadius: 8; anchors.fill: parent }
            }
        }
    }

    Row {
        id: row
        objectName: "pause_line"
        visible: line.look.canPause
        anchors.centerIn: parent
        spacing: 8
        Chip {
            objectName: "pauseChip"
            visible: !line.open
            text: Language.l("Pause")
            onClicked: line.open = true
        }
        Repeater {
            model: line.open ? [5, 15, 60] : []
            Chip {
                required property int modelData
                objectName: "pause" + modelData
                filled: true
                text: line.look.pauseChipTitle(modelData)
                onClicked: {
                    line.open = false
                    line.look.pause(modelData)
                }
            }
        }
    }
}
