// A round country flag, with a globe where the artwork has no flag for the code. Hidden from
// assistive technology: the row around it names the country.
import QtQuick
import Wren.Ui

Item {
    id: badge

    property string countryCode
    property real size: 32

    readonly property bool hasFlag: flag.hasFlag

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        visible: !badge.hasFlag
        radius: width / 2
        color: Theme.surfaceHi
        PhIcon {
            anchors.centerIn: parent
            size: badge.size * 0.48
            icon: "globe"
            color: Theme.textDim
        }
    }
    RoundFlag {
        id: flag
        anchors.fill: parent
        countryCode: badge.countryCode
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Theme.hairlineHi
    }
}
