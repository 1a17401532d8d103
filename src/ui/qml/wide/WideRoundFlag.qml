// The circular country flag of the desktop location rows: the flag art drawn at 1.45 times the
// circle so that only its middle shows, clipped to the circle, under a thin ring; a globe where there
// is no flag for the code. Hidden from assistive technology: rows name the country in their text.
import QtQuick
import Wren.Ui

Item {
    id: badge

    property string code
    property real size: 26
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
        countryCode: badge.code
        zoom: 1.45
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.25
        radius: width / 2
        color: "transparent"
        border.width: 0.5
        border.color: Theme.hairlineHi
    }
}
