// A row of a KitMenu: its text, with a check on the current choice when `marked`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.MenuItem {
    id: item

    property bool marked: false

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: label.implicitWidth + leftPadding + rightPadding + 22
    implicitHeight: 32
    leftPadding: 10
    rightPadding: 10
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    contentItem: Item {
        Text {
            id: label
            anchors.left: parent.left
            anchors.right: check.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font: WrenFont.body
            color: item.enabled ? Theme.text : Theme.textFaint
            elide: Text.ElideRight
        }
        PhIcon {
            id: check
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: item.marked
            icon: "check"
            size: 12
            color: Theme.mint
        }
    }
    background: Rectangle {
        radius: 8
        color: (item.highlighted || item.down) && item.enabled ? Qt.alpha(Theme.text, 0.08) : "transparent"
        FocusRing { target: item; baseRadius: 8 }
    }
}
