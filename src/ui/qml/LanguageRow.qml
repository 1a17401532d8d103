// One row of the language picker: a checkmark that keeps its space, the name as it stands and, when
// it differs from the name, a detail at the trailing end. Hovering tints the row.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: row

    property string name
    property string detail
    /// The current choice.
    property bool current: false

    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    implicitHeight: Math.max(nameText.implicitHeight, 14) + topPadding + bottomPadding
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.selected: current

    background: Rectangle {
        radius: 5
        color: row.hovered ? Qt.alpha(Theme.text, 0.08) : "transparent"
    }
    contentItem: Item {
        PhIcon {
            id: mark
            objectName: "check"
            anchors.verticalCenter: parent.verticalCenter
            icon: "check"
            size: 11
            color: Theme.text
            opacity: row.current ? 1 : 0
        }
        Text {
            id: nameText
            x: mark.width + 8
            width: Math.min(implicitWidth, parent.width - x - (detailText.visible ? detailText.implicitWidth + 16 : 0))
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            textFormat: Text.PlainText
            font: WrenFont.regular(13)
            color: Theme.text
            elide: Text.ElideRight
        }
        Text {
            id: detailText
            visible: row.detail !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.detail
            textFormat: Text.PlainText
            font: WrenFont.regular(13)
            color: Theme.textDim
        }
    }
}
