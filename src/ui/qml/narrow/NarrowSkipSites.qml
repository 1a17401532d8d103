// The narrow split-tunnel editor: the kill-switch card while the kill switch is on, the entry field
// with Add and the model's refusal, the entries with their remove buttons (or the empty state), and
// the notes on when a change applies.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: editor

    property ModelAdapter adapter: null
    readonly property NarrowSkipLook look: NarrowSkipLook {
        adapter: editor.adapter
    }
    readonly property real inner: width - 32

    objectName: "skipSites"
    spacing: 0

    function add() {
        if (editor.look.add()) entry.forceActiveFocus()
    }

    Text {
        x: 16
        width: editor.inner
        text: Language.l("Sites and addresses you add here use your normal internet. Everything else stays protected.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: WrenFont.body
        color: Theme.textDim
    }
    Item { width: 1; height: 16 }

    Item {
        width: editor.width
        visible: editor.look.killSwitch
        height: visible ? killCard.height + 12 : 0
        Rectangle {
            id: killCard
            x: 16
            width: editor.inner
            height: killColumn.implicitHeight + 32
            radius: Metrics.radiusLg
            color: Theme.surface
            Column {
                id: killColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                Row {
                    spacing: 12
                    width: killColumn.width
                    PhIcon { icon: "killSwitch"; size: 22; color: Theme.amber }
                    Column {
                        width: killColumn.width - 34
                        spacing: 2
                        Text {
                            width: parent.width
                            text: Language.l("The kill switch is on")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: WrenFont.semibold(16)
                            color: Theme.text
                        }
                        Text {
                            width: parent.width
                            text: Language.l("While it’s on, your computer sends everything through the VPN, so this list waits.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: WrenFont.caption
                            color: Theme.textDim
                        }
                    }
                }
                GhostButton {
                    text: Language.l("Turn off kill switch")
                    enabled: !editor.look.busy
                    onClicked: editor.look.turnOffKillSwitch()
                }
            }
        }
    }

    Row {
        x: 16
        width: editor.inner
        spacing: 8
        Rectangle {
            width: parent.width - add.width - 8
            height: 48
            radius: Metrics.radiusMd
            color: Theme.surface
            border.width: 1
            border.color: entry.activeFocus ? Theme.mint : "transparent"
            TextInput {
                id: entry
                objectName: "skipEntry"
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                verticalAlignment: TextInput.AlignVCenter
                font: WrenFont.body
                color: Theme.text
                clip: true
                text: editor.look.text
                onTextEdited: editor.look.text = text
                Accessible.name: Language.l("Website or IP address")
                Keys.onReturnPressed: editor.add()
                Keys.onEnterPressed: editor.add()
            }
            Text {
                anchors.fill: entry
                verticalAlignment: Text.AlignVCenter
                visible: entry.text.length === 0
                text: Language.l("%1 or %2").arg("example.com").arg("203.0.113.5")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: WrenFont.body
                color: Theme.textFaint
            }
        }
        SmallSolidButton {
            id: add
            label: "Add"
            pillHeight: 48
            opacity: editor.look.addDimmed ? 0.5 : 1
            run: () => editor.add()
        }
    }
    Text {
        x: 16
        width: editor.inner
        topPadding: 8
        visible: editor.look.error.length > 0
        text: Language.l(editor.look.error)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: WrenFont.caption
        color: Theme.rose
    }

    Column {
        x: 16
        width: editor.inner
        topPadding: 24
        spacing: 4
        visible: editor.look.entries.length === 0
        Text {
            width: parent.width
            text: Language.l("Nothing added yet")
            textFormat: Text.PlainText
            font: WrenFont.semibold(16)
            color: Theme.text
        }
        Text {
            width: parent.width
            text: Language.l("Add a site that does not work over a VPN, like your bank, or a local service.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.caption
            color: Theme.textDim
        }
    }
    Column {
        width: editor.width
        topPadding: 16
        visible: editor.look.entries.length > 0
        ListSection { width: parent.width; title: editor.look.countText }
        Repeater {
            model: editor.look.entries
            delegate: Column {
                id: skipRow
                required property var modelData
                required property int index
                width: editor.width
                ListDivider { width: skipRow.width; visible: skipRow.index > 0 }
                Item {
                    width: skipRow.width
                    height: entryRow.height
                    ListRow {
                        id: entryRow
                        width: parent.width - 48
                        title: skipRow.modelData.entry
                        verbatim: true
                        iconName: skipRow.modelData.address ? "hash" : "globe"
                        sub: Language.l(skipRow.modelData.address ? "IP address" : "Website")
                    }
                    T.AbstractButton {
                        objectName: "skipRemove"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48
                        height: 48
                        Accessible.role: Accessible.Button
                        Accessible.name: Language.l("Remove") + " " + skipRow.modelData.entry
                        onClicked: editor.look.remove(skipRow.modelData.entry)
                        contentItem: Item {
                            PhIcon { anchors.centerIn: parent; icon: "close"; size: 16; color: Theme.textFaint }
                        }
                    }
                }
            }
        }
    }

    Column {
        x: 16
        width: editor.inner
        topPadding: 20
        spacing: 8
        Text {
            width: parent.width
            text: Language.l(editor.look.note)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.caption
            color: Theme.textFaint
        }
        Text {
            width: parent.width
            text: Language.l("Some sites load parts from other addresses. If a site still sees the VPN, add those too.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.caption
            color: Theme.textFaint
        }
    }
}
