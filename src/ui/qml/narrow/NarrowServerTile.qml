// The server tile: the chosen location's flag, country and city (or why it is down), its speed mark
// and "Change"; inside the home panel, the session line while connected. A tap opens the locations.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Panel {
    id: tile

    property var tile: ({})
    property bool inPanel: false
    property bool session: false
    property NarrowConnectLook look: null
    property var open: null

    objectName: "home_server_tile"
    surface: tile.inPanel ? Theme.surfaceHi : Theme.surface
    run: tile.open
    Accessible.name: Language.l(tile.tile.title ?? "")

    Column {
        id: tileColumn
        width: parent.width
        spacing: 0

        Row {
            width: parent.width
            spacing: 16
            FlagBadge { anchors.verticalCenter: parent.verticalCenter; countryCode: tile.tile.code ?? ""; size: 40 }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 40 - 32 - change.width
                spacing: 4
                Row {
                    spacing: 8
                    width: parent.width
                    Text {
                        width: Math.min(implicitWidth, parent.width - speed.width - 8)
                        text: Language.l(tile.tile.title ?? "")
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        font: WrenFont.semibold(18)
                        color: Theme.text
                    }
                    NarrowSpeedMark { id: speed; anchors.verticalCenter: parent.verticalCenter; place: tile.tile }
                }
                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: Language.l(tile.tile.subtitle ?? "")
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    font: WrenFont.regular(14)
                    color: tile.tile.down ? Theme.amber : Theme.textDim
                }
            }
            Text {
                id: change
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l("Change")
                textFormat: Text.PlainText
                font: WrenFont.semibold(13)
                color: Theme.text
            }
        }
        Item {
            width: parent.width
            visible: tile.inPanel && tile.session && tile.look !== null
            height: visible ? 23 : 0
            Hairline { y: 12; width: parent.width }
        }
        // Made while the line shows: its clock and counters run only then.
        Repeater {
            model: tile.inPanel && tile.session && tile.look !== null && tile.visible ? 1 : 0
            delegate: NarrowSessionStats { width: tileColumn.width; look: tile.look }
        }
    }
}
