// A card of the account page holding a heading and rows: the eyebrow, 4 points, then the rows, inset
// 16 points on every side.
import QtQuick
import Wren.Ui

WideCard {
    id: card

    property string title
    default property alias rows: rowColumn.data

    implicitHeight: stack.implicitHeight + 32

    Column {
        id: stack
        x: 16
        y: 16
        width: card.width - 32
        spacing: 0
        WideEyebrow { label: card.title }
        Item { width: 1; height: 4 }
        Column {
            id: rowColumn
            width: parent.width
            spacing: 0
        }
    }
}
