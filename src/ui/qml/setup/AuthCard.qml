// The system's authorisation dialog as the set-up pictures show it: a card with a fingerprint key or
// a lock, and two bars where its words would be.
import QtQuick
import Wren.Ui

Item {
    id: card

    property bool hasTouchID: false

    width: 150
    height: 96
    Accessible.ignored: true

    Rectangle {  // shadow
        x: 0; y: 6; width: parent.width; height: parent.height; radius: 12
        color: "#000000"; opacity: 0.08
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairlineHi
    }
    Column {
        anchors.centerIn: parent
        spacing: 8
        PhIcon {
            objectName: card.hasTouchID ? "fingerprint" : "lock"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: card.hasTouchID ? "key" : "lock"
            size: 26
            color: Theme.text
        }
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 90; height: 6; radius: 3; color: Theme.textFaint; opacity: 0.3 }
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 64; height: 6; radius: 3; color: Theme.textFaint; opacity: 0.2 }
    }
}
