// The app's icon in the set-up pictures: the brand mark on an accent tile.
import QtQuick
import Wren.Ui

Rectangle {
    id: icon

    property real size: 40

    width: size
    height: size
    radius: size * 0.22
    color: Theme.mint
    Accessible.ignored: true

    BrandMark {
        anchors.centerIn: parent
        width: icon.size * 0.6
        height: icon.size * 0.6
        color: Theme.dark ? Theme.controlInk : "#ffffff"
    }
}
