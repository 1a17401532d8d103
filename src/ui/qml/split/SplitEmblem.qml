// The split-tunnel page's art: a dashed outer ring, an inner ring, a faint disc and the branching
// glyph, in the accent. Hidden from assistive technology.
import QtQuick
import Wren.Ui

Item {
    id: emblem

    property real size: 96

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    WideDashedRing {
        anchors.fill: parent
        color: Qt.alpha(Theme.mint, 0.22)
        opacity: 0.8
    }
    WideDashedRing {
        anchors.fill: parent
        anchors.margins: emblem.size * 0.083
        color: Qt.alpha(Theme.mint, 0.22)
        gap: 0
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: emblem.size * 0.1875
        radius: width / 2
        color: Qt.alpha(Theme.mint, 0.1)
        border.width: 1.5
        border.color: Qt.alpha(Theme.mint, 0.35)
    }
    PhIcon {
        anchors.centerIn: parent
        size: emblem.size * 0.28
        icon: "split"
        color: Theme.mint
    }
}
