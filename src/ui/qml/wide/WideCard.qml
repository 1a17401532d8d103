// The card of the desktop pages: a `radius` rounded rectangle of the surface colour under its
// content, and a 1-point border over it (the accent at 35 % when `active`, else the hairline). The
// card adds no padding and no size of its own: callers pad their content and size the card.
import QtQuick
import Wren.Ui

Item {
    id: card

    property real radius: 16
    property bool active: false
    default property alias content: holder.data

    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: card.radius
        color: Theme.surface
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: card.active ? Qt.alpha(Theme.mint, 0.35) : Theme.hairline
    }
}
