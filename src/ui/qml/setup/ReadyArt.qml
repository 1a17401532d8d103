// The ready page's picture: the brand mark on an accent disc with a check badge. Its design size is
// 200 x 180; given another size it draws every part at that size (never scaled as a whole, which
// the software scene graph would draw with jagged edges).
import QtQuick
import Wren.Ui

Item {
    id: art

    /// The shown size over the design size.
    readonly property real zoom: implicitWidth > 0 ? width / implicitWidth : 1

    implicitWidth: 200
    implicitHeight: 180
    Accessible.ignored: true

    Rectangle {
        objectName: "halo"
        anchors.centerIn: parent
        width: 168 * art.zoom; height: width; radius: width / 2
        color: Theme.mint; opacity: 0.14
    }
    Rectangle {
        objectName: "disc"
        anchors.centerIn: parent
        width: 112 * art.zoom; height: width; radius: width / 2
        color: Theme.mint
    }
    BrandMark {
        objectName: "mark"
        anchors.centerIn: parent
        width: 56 * art.zoom
        height: 44 * art.zoom
        color: Theme.dark ? Theme.controlInk : "#ffffff"
    }
    Rectangle {
        objectName: "badge"
        width: 34 * art.zoom; height: width; radius: width / 2
        x: art.width / 2 + 44 * art.zoom - width / 2
        y: art.height / 2 + 40 * art.zoom - height / 2
        color: Theme.base
        PhIcon { anchors.centerIn: parent; icon: "checkCircle"; filled: true; size: 30 * art.zoom; color: Theme.mint }
    }
}
