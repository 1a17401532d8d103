// One entry of the split-tunnel list: its kind's icon tile, the entry verbatim (shortened in the
// middle) over its kind, and the remove button, which brightens while the pointer is anywhere over
// the row. One element for assistive technology, with a "Remove" action.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: row

    property string entry
    property string symbol: "globe"
    property string kind
    signal remove()

    readonly property bool hover: pointer.hovered
    implicitHeight: Math.max(32, texts.implicitHeight) + 20
    color: hover ? Qt.alpha(Theme.text, 0.03) : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: entry + ", " + kind
    Accessible.onPressAction: row.remove()

    HoverHandler { id: pointer }

    WideIconTile {
        id: tile
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.symbol
        size: 32
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: removeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            objectName: "skipEntry"
            width: parent.width
            text: row.entry
            textFormat: Text.PlainText
            font: WrenFont.semibold(13)
            color: Theme.text
            maximumLineCount: 1
            elide: Text.ElideMiddle
        }
        Text {
            width: parent.width
            text: row.kind
            textFormat: Text.PlainText
            font: WrenFont.regular(11)
            color: Theme.textDim
        }
    }
    T.AbstractButton {
        id: removeButton
        objectName: "skipRemove"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Remove") + " " + row.entry
        onClicked: row.remove()
        background: Rectangle {
            radius: 14
            color: row.hover ? Qt.alpha(Theme.text, 0.08) : "transparent"
            FocusRing { target: removeButton; baseRadius: 14 }
        }
        contentItem: Item {
            PhIcon {
                anchors.centerIn: parent
                size: 11
                icon: "close"
                color: row.hover ? Theme.text : Theme.textFaint
            }
        }
    }
}
