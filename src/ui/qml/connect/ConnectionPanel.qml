// The connection panel: the status, the current address, then the location, ping, connected time,
// speeds and bytes moved in a grid (three columns when `wide`), and the tunnel's facts. A card the
// desktop layout may place; it measures the rates itself while shown.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

WideCard {
    id: panel

    required property ModelAdapter adapter
    property bool wide: false

    objectName: "connectionPanel"
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 34

    ConnectionPanelLook {
        id: look
        adapter: panel.adapter
        active: onScreen.open
    }
    ScreenGate { id: onScreen; target: panel }

    component Figure: Column {
        id: figure
        property string label
        property string value
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: Language.l(label) + " " + value
        Text { text: Language.l(figure.label); textFormat: Text.PlainText; font: WrenFont.regular(11); color: Theme.textDim }
        Text {
            width: figure.width
            text: figure.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: WrenFont.steadyDigits(WrenFont.semibold(14))
            color: figure.value === "\u2014" ? Theme.textFaint : Theme.text
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 34
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            x: 18; y: 18
            width: panel.width - 36
            spacing: 14
            Item {
                width: parent.width
                height: 20
                WideEyebrow { anchors.verticalCenter: parent.verticalCenter; label: "Connection" }
                Row {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Language.l(look.statusWord)
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7; height: 7; radius: 3.5
                        color: Theme[look.statusColour]
                    }
                    Text {
                        text: Language.l(look.statusWord)
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(12)
                        color: look.tunnelOn ? Theme.mint : Theme.textDim
                    }
                }
            }
            Column {
                spacing: 2
                Text { text: Language.l("Current IP"); textFormat: Text.PlainText; font: WrenFont.regular(11); color: Theme.textDim }
                TextEdit {
                    objectName: "panelAddress"
                    readOnly: true
                    selectByMouse: true
                    text: look.address
                    textFormat: TextEdit.PlainText
                    font: WrenFont.steadyDigits(WrenFont.bold(24))
                    color: look.address === "\u2014" ? Theme.textFaint : Theme.text
                }
            }
            Hairline { width: parent.width }
            Grid {
                id: grid
                width: parent.width
                columns: panel.wide ? 3 : 2
                columnSpacing: 16
                rowSpacing: 12
                readonly property real cell: (width - columnSpacing * (columns - 1)) / columns
                Figure { width: grid.cell; label: "Location"; value: look.location }
                Figure { width: grid.cell; label: "Ping"; value: look.ping }
                Figure { width: grid.cell; label: "Connected for"; value: look.connectedFor }
                Figure { width: grid.cell; label: "Speed"; value: "\u2193 " + look.rxText + "  \u2191 " + look.txText }
                Figure { width: grid.cell; label: "Downloaded"; value: look.downloaded }
                Figure { width: grid.cell; label: "Uploaded"; value: look.uploaded }
            }
            Hairline { width: parent.width }
            Flow {
                width: parent.width
                spacing: 14
                Repeater {
                    model: [["Protocol", "Wren Secure", false], ["Encryption", "ChaCha20-Poly1305", false], ["Obfuscation", "On", true]]
                    Row {
                        id: fact
                        required property var modelData
                        spacing: 4
                        Text { text: Language.l(fact.modelData[0]); textFormat: Text.PlainText; font: WrenFont.regular(12); color: Theme.textFaint }
                        Text { text: Language.l(fact.modelData[1]); textFormat: Text.PlainText; font: WrenFont.semibold(12); color: fact.modelData[2] ? Theme.mint : Theme.textDim }
                    }
                }
            }
        }
    }
}
