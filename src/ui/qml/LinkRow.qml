// A clickable row: optional icon tile, title, trailing value and chevron. When the one-line layout
// does not fit, the value moves under the title. The whole row area takes clicks.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: row

    property string title
    property string value
    /// The icon's name for a RowIcon; empty for none.
    property string iconName

    readonly property bool hasValue: value.length > 0
    readonly property real oneLineWidth: (iconName.length > 0 ? iconTile.width + 12 : 0) + oneTitle.implicitWidth + 12
                                         + (hasValue ? oneValue.implicitWidth + 12 : 0) + chevron.width
    readonly property bool stacked: oneLineWidth > width

    implicitWidth: oneLineWidth
    implicitHeight: Math.max(48, stacked ? Math.max(iconTile.height, stack.implicitHeight) : Math.max(iconTile.height, oneTitle.implicitHeight))
    Keys.onReturnPressed: clicked()
    Accessible.role: Accessible.Button
    Accessible.name: hasValue ? oneTitle.text + ", " + oneValue.text : oneTitle.text

    contentItem: Item {
        RowIcon {
            id: iconTile
            visible: row.iconName.length > 0
            icon: row.iconName
            anchors.left: parent.left
            y: row.stacked ? 0 : (parent.height - height) / 2
        }
        Text {
            id: oneTitle
            visible: !row.stacked
            anchors.left: iconTile.visible ? iconTile.right : parent.left
            anchors.leftMargin: iconTile.visible ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l(row.title)
            textFormat: Text.PlainText
            font: WrenFont.body
            color: Theme.text
        }
        Text {
            id: oneValue
            visible: !row.stacked && row.hasValue
            anchors.right: chevron.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l(row.value)
            textFormat: Text.PlainText
            font: WrenFont.caption
            color: Theme.textFaint
        }
        Column {
            id: stack
            visible: row.stacked
            anchors.left: iconTile.visible ? iconTile.right : parent.left
            anchors.leftMargin: iconTile.visible ? 12 : 0
            anchors.right: chevron.left
            anchors.rightMargin: 12
            spacing: 2
            Text {
                width: parent.width
                text: oneTitle.text
                textFormat: Text.PlainText
                font: WrenFont.body
                color: Theme.text
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                visible: row.hasValue
                text: oneValue.text
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: Theme.textFaint
                wrapMode: Text.Wrap
            }
        }
        ListChevron {
            id: chevron
            size: 12
            anchors.right: parent.right
            y: row.stacked ? 0 : (parent.height - height) / 2
        }
    }
    background: Item { FocusRing { target: row } }
}
