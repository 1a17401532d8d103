// A list header: the title, an optional count and an optional text button whose clickable area is at
// least 48 x 48.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: header

    property string title
    /// Shown after the title when it is a number; undefined for none.
    property var count: undefined
    /// The text button's English label; empty for no button.
    property string action
    signal actionTriggered()

    implicitHeight: Math.max(32, row.implicitHeight)
    implicitWidth: row.implicitWidth + 8

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l(header.title)
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textDim
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            id: countText
            anchors.verticalCenter: parent.verticalCenter
            visible: typeof header.count === "number"
            text: visible ? Language.l(String(header.count)) : ""
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textFaint
        }
        Item {
            // The flexible space, at least 8.
            width: Math.max(8, row.width - titleText.width - (countText.visible ? countText.width + 8 : 0)
                            - (button.visible ? button.width + 8 : 0) - 8)
            height: 1
        }
        T.AbstractButton {
            id: button
            visible: header.action.length > 0
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: Math.max(48, buttonText.implicitWidth)
            implicitHeight: Math.max(48, buttonText.implicitHeight)
            onClicked: header.actionTriggered()
            Keys.onReturnPressed: clicked()
            Accessible.role: Accessible.Button
            Accessible.name: buttonText.text
            contentItem: Text {
                id: buttonText
                text: Language.l(header.action)
                textFormat: Text.PlainText
                font: WrenFont.semibold(WrenFont.label.pixelSize / WrenFont.scale)
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Item { FocusRing { target: button } }
        }
    }
}
