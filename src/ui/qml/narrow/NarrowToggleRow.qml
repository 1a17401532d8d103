// A switch row of the narrow protection page: the icon tile, the title and the detail, and the switch.
// `row` is a map of NarrowSettingsLook.protection; `turn(key, on)` changes the setting.
import QtQuick
import Wren.Ui

Item {
    id: toggleRow

    property var row: ({})
    property var turn: null

    implicitWidth: 360
    implicitHeight: Math.max(36, texts.implicitHeight) + 20

    RowIcon {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: toggleRow.row.icon ?? ""
        opacity: toggleRow.row.enabled ? 1 : 0.5
    }
    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 14
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: texts.width
            text: Language.l(toggleRow.row.title ?? "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.bodyMedium
            color: toggleRow.row.enabled ? Theme.text : Theme.textFaint
        }
        Text {
            width: texts.width
            text: Language.l(toggleRow.row.subtitle ?? "")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.caption
            color: Theme.textFaint
            opacity: toggleRow.row.enabled ? 1 : 0.7
        }
    }
    SwitchToggle {
        id: toggle
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: toggleRow.row.on ?? false
        enabled: toggleRow.row.enabled ?? true
        Accessible.name: Language.l(toggleRow.row.title ?? "")
        onToggled: on => {
            const handler = toggleRow.turn
            if (typeof handler === "function") handler(toggleRow.row.key, on)
        }
    }
}
