// The system's authorisation dialog as the set-up pictures show it: a card with a fingerprint key or
// a lock, and two bars where its words would be. Drawn at `zoom` times its design size of 150 x 96.
import QtQuick
import Wren.Ui

Item {
    id: card

    property bool hasTouchID: false
    property real zoom: 1

    width: 150 * zoom
    height: 96 * zoom
    Accessible.ignored: true

    Rectangle {  // shadow
        x: 0; y: 6 * card.zoom; width: parent.width; height: parent.height; radius: 12 * card.zoom
        color: "#000000"; opacity: 0.08
    }
    Rectangle {
        anchors.fill: parent
        radius: 12 * card.zoom
        color: Theme.surface
        border.width: Math.max(1, Math.round(card.zoom))
        border.color: Theme.hairlineHi
    }
    Column {
        anchors.centerIn: parent
        spacing: 8 * card.zoom
        PhIcon {
            objectName: card.hasTouchID ? "fingerprint" : "lock"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: card.hasTouchID ? "key" : "lock"
            size: 26 * card.zoom
            color: Theme.text
        }
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 90 * card.zoom; height: 6 * card.zoom; radius: height / 2; color: Theme.textFaint; opacity: 0.3 }
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 64 * card.zoom; height: 6 * card.zoom; radius: height / 2; color: Theme.textFaint; opacity: 0.2 }
    }
}
