// One tile of the protection page's grid: the icon tile and the switch on top, the title and its line
// under them. Disabled, the switch keeps its position and the texts go faint. `line` and `title` are
// English, looked up here; a flip emits `toggled(on)`.
import QtQuick
import Wren.Ui

WideCard {
    id: tile

    property string symbol
    property string title
    property string line
    property bool isOn: false
    property bool enabledTile: true
    signal toggled(bool on)

    active: enabledTile && isOn
    implicitHeight: Math.max(136, body.implicitHeight + 32)

    Column {
        id: body
        x: 16
        y: 16
        width: tile.width - 32
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(icon.height, toggle.implicitHeight)
            WideIconTile {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                symbol: tile.symbol
                on: tile.enabledTile && tile.isOn
            }
            WideSwitch {
                id: toggle
                objectName: "tileSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                title: tile.title
                isOn: tile.isOn
                enabled: tile.enabledTile
                onToggled: on => tile.toggled(on)
            }
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width
            text: Language.l(tile.title)
            textFormat: Text.PlainText
            font: WrenFont.semibold(14)
            color: tile.enabledTile ? Theme.text : Theme.textFaint
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: Language.l(tile.line)
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: tile.enabledTile ? Theme.textDim : Theme.textFaint
            wrapMode: Text.Wrap
        }
    }
}
