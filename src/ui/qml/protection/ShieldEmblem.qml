// The protection page's shield: a dashed outer ring, an inner ring, a faint disc and the shield
// glyph. While `spinning` (all protections on, motion allowed) and visible, the dashed ring turns once
// every 24 seconds; when it stops it eases back to rest.
import QtQuick
import Wren.Ui

Item {
    id: emblem

    property real size: 96
    property bool spinning: false
    readonly property bool turning: spin.running

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    // Stopped, the ring goes back to rest.
    onSpinningChanged: if (!spinning) outer.rotation = 0

    MotionGate { id: gate; target: emblem }

    WideDashedRing {
        id: outer
        objectName: "shieldDashedRing"
        anchors.fill: parent
        color: Qt.alpha(Theme.mint, 0.22)
        opacity: 0.8

        RotationAnimation on rotation {
            id: spin
            from: 0
            to: 360
            duration: 24000
            loops: Animation.Infinite
            running: emblem.spinning && gate.open
        }
        Behavior on rotation {
            enabled: !emblem.spinning && !Theme.reduceMotion && !Theme.frozen
            NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } // qmllint disable
        }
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
        size: emblem.size * 0.3
        icon: "shield"
        color: Theme.mint
    }
}
