// The ready page's picture: the brand mark on an accent disc with a check badge.
import QtQuick
import Wren.Ui

Item {
    id: art

    implicitWidth: 200
    implicitHeight: 180
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    Rectangle { anchors.centerIn: parent; width: 168; height: 168; radius: 84; color: Theme.mint; opacity: 0.14 }
    Rectangle { anchors.centerIn: parent; width: 112; height: 112; radius: 56; color: Theme.mint }
    BrandMark {
        objectName: "mark"
        anchors.centerIn: parent
        width: 56
        height: 44
        color: Theme.dark ? Theme.controlInk : "#ffffff"
    }
    Rectangle {
        x: art.width / 2 + 44 - 17
        y: art.height / 2 + 40 - 17
        width: 34; height: 34; radius: 17
        color: Theme.base
        PhIcon { anchors.centerIn: parent; icon: "checkCircle"; filled: true; size: 30; color: Theme.mint }
    }
}
