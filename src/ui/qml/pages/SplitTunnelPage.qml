// The split-tunnel section's page: the hero, the kill-switch card while the kill switch keeps the
// list from applying, the entry field with Add, the last refusal, the list, and the notes. The list
// lives in the model; every rule is SplitTunnelLook's.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: page

    required property ModelAdapter adapter
    required property string title

    objectName: "splitTunnelPage"

    SplitTunnelLook {
        id: look
        adapter: page.adapter
        onFocusField: field.forceActiveFocus()
    }

    WidePageColumn {
        id: column
        anchors.fill: parent

        readonly property bool wide: look.isWide(columnWidth)

        // Hero.
        WideCard {
            id: hero
            objectName: "splitHero"
            readonly property real margin: column.wide ? 24 : 16
            width: column.columnWidth
            height: heroRow.height + 2 * margin
            radius: 20
            Item {
                id: heroRow
                x: hero.margin
                y: hero.margin
                width: hero.width - 2 * hero.margin
                height: Math.max(emblem.height, heroText.implicitHeight)
                SplitEmblem {
                    id: emblem
                    y: column.wide ? (heroRow.height - height) / 2 : 0
                    size: column.wide ? 96 : 64
                }
                Column {
                    id: heroText
                    x: emblem.width + (column.wide ? 24 : 16)
                    y: column.wide ? (heroRow.height - implicitHeight) / 2 : 0
                    width: heroRow.width - x
                    spacing: 4
                    WideEyebrow { label: "Split tunnelling" }
                    Text {
                        width: parent.width
                        text: Language.l("Choose what skips the VPN")
                        textFormat: Text.PlainText
                        font: WrenFont.tracked(WrenFont.bold(column.wide ? 26 : 22), -0.6)
                        color: Theme.text
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                    }
                    Text {
                        width: parent.width
                        text: Language.l("Sites and addresses you add here use your normal internet. Everything else stays protected.")
                        textFormat: Text.PlainText
                        font: WrenFont.regular(13)
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        // The kill switch keeps everything in the tunnel.
        Item { width: 1; height: 16; visible: look.killSwitch }
        WideCard {
            id: killCard
            objectName: "killSwitchCard"
            visible: look.killSwitch
            width: column.columnWidth
            height: killRow.height + 32
            Item {
                id: killRow
                x: 16
                y: 16
                width: killCard.width - 32
                height: Math.max(40, killText.implicitHeight, killButton.height)
                Rectangle {
                    id: killIcon
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 12
                    color: Qt.alpha(Theme.amber, 0.12)
                    Accessible.ignored: true
                    PhIcon {
                        anchors.centerIn: parent
                        size: 17
                        icon: "killSwitch"
                        color: Theme.amber
                    }
                }
                Column {
                    id: killText
                    anchors.left: killIcon.right
                    anchors.leftMargin: 16
                    anchors.right: killButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        text: Language.l("The kill switch is on")
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(14)
                        color: Theme.text
                    }
                    Text {
                        width: parent.width
                        text: Language.l("While it’s on, your computer sends everything through the VPN, so this list waits.")
                        textFormat: Text.PlainText
                        font: WrenFont.regular(12)
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                }
                WidePillButton {
                    id: killButton
                    objectName: "turnOffKillSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    solid: false
                    enabled: !look.busy
                    text: Language.l("Turn off kill switch")
                    onClicked: look.turnOffKillSwitch()
                }
            }
        }

        // The entry field and Add.
        Item { width: 1; height: 16 }
        Row {
            width: column.columnWidth
            spacing: 8
            Rectangle {
                id: fieldBox
                width: column.columnWidth - addButton.width - 8
                height: 40
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: field.activeFocus ? Theme.mint : Theme.hairline
                TextInput {
                    id: field
                    objectName: "skipField"
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    verticalAlignment: TextInput.AlignVCenter
                    font: WrenFont.regular(13)
                    color: Theme.text
                    selectionColor: Qt.alpha(Theme.mint, 0.35)
                    selectedTextColor: Theme.text
                    clip: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Language.l("Website or IP address")
                    text: look.text
                    onTextEdited: look.text = text
                    onAccepted: look.add()
                    Text {
                        anchors.fill: parent
                        visible: field.text.length === 0
                        text: look.placeholder
                        textFormat: Text.PlainText
                        font: field.font
                        color: Theme.textFaint
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
            }
            WidePillButton {
                id: addButton
                objectName: "skipAdd"
                anchors.verticalCenter: parent.verticalCenter
                text: "+  " + Language.l("Add")
                Accessible.name: Language.l("Add")
                enabled: look.addEnabled
                onClicked: look.add()
            }
        }

        // The last refusal.
        Item { width: 1; height: 8; visible: look.error.length > 0 }
        Text {
            objectName: "skipError"
            width: column.columnWidth
            visible: look.error.length > 0
            text: look.error
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: Theme.rose
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The list.
        Item { width: 1; height: 12 }
        WideCard {
            id: listCard
            objectName: "skipList"
            width: column.columnWidth
            height: listBody.implicitHeight
            clip: true
            Column {
                id: listBody
                width: listCard.width

                Column {
                    objectName: "skipEmpty"
                    visible: look.entries.length === 0
                    width: parent.width
                    leftPadding: 18
                    rightPadding: 18
                    topPadding: 22
                    bottomPadding: 22
                    spacing: 4
                    Text {
                        width: parent.width - 36
                        text: Language.l("Nothing added yet")
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(13)
                        color: Theme.text
                    }
                    Text {
                        width: parent.width - 36
                        text: Language.l("Add a site that does not work over a VPN, like your bank, or a local service.")
                        textFormat: Text.PlainText
                        font: WrenFont.regular(12)
                        color: Theme.textDim
                        wrapMode: Text.Wrap
                    }
                }
                Text {
                    objectName: "skipCount"
                    visible: look.entries.length > 0
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 12
                    bottomPadding: 12
                    text: look.countLine
                    textFormat: Text.PlainText
                    font: WrenFont.tracked(WrenFont.semibold(12), 0.2)
                    color: Theme.textFaint
                    Accessible.role: Accessible.Heading
                }
                Repeater {
                    model: look.entries
                    delegate: Column {
                        id: entryRow
                        required property var modelData
                        width: listBody.width
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.hairline
                        }
                        SkipRow {
                            width: parent.width
                            entry: entryRow.modelData.entry
                            symbol: entryRow.modelData.symbol
                            kind: entryRow.modelData.kind
                            onRemove: look.remove(entryRow.modelData.entry)
                        }
                    }
                }
            }
        }

        Item { width: 1; height: 16 }
        Note { objectName: "applyNote"; text: look.applyNote }
        Item { width: 1; height: 8 }
        Note { text: Language.l("Some sites load parts from other addresses. If a site still sees the VPN, add those too.") }
    }

    component Note: Row {
        id: note
        property string text
        width: column.columnWidth
        spacing: 8
        PhIcon {
            size: 12
            icon: "help"
            color: Theme.textDim
            Accessible.ignored: true
        }
        Text {
            width: note.width - 20
            text: note.text
            textFormat: Text.PlainText
            font: WrenFont.regular(12)
            color: Theme.textDim
            wrapMode: Text.Wrap
        }
    }
}
