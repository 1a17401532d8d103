// The round badge of the home address card: a lock in mint while the address is the tunnel's, the
// locations icon in grey otherwise. `badge` is NarrowConnectLook.badge.
import QtQuick
import Wren.Ui

Item {
    id: badge

    property var badge: ({})

    implicitWidth: 36
    implicitHeight: 36

    function tone(name: string): color {
        return name === "mint" ? Theme.mint : name === "surfaceHi" ? Theme.surfaceHi
             : name === "hairlineHi" ? Theme.hairlineHi : Theme.textDim
    }

    Rectangle {
        objectName: "ip_badge_fill"
        anchors.fill: parent
        radius: width / 2
        color: Qt.alpha(badge.tone(badge.badge.fill ?? ""), badge.badge.fillOpacity ?? 1)
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Qt.alpha(badge.tone(badge.badge.ring ?? ""), badge.badge.ringOpacity ?? 1)
    }
    PhIcon {
        objectName: "ip_badge_icon"
        anchors.centerIn: parent
        icon: badge.badge.icon ?? "tabLocations"
        size: 20
        color: badge.tone(badge.badge.ink ?? "")
    }
}
