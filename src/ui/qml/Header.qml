// The top bar of a page: the brand lockup at the leading end and an optional trailing item. It takes
// no room inside the desktop shell (PageEnv.shellChrome) or when the page is narrower than 600.
import QtQuick
import Wren.Ui

Item {
    id: header

    /// The width of the page content the bar lines up with.
    property real contentWidth: 560
    /// Placed at the trailing end of the bar.
    property Component trailing: null

    readonly property bool shown: !PageEnv.shellChrome && contentWidth >= 600

    implicitWidth: shown ? contentWidth : 0
    implicitHeight: shown ? 4 + Math.max(48, bar.implicitHeight) : 0
    visible: shown

    Item {
        id: bar
        visible: header.shown
        width: Math.min(header.width, header.contentWidth)
        height: Math.max(48, implicitHeight)
        implicitHeight: Math.max(lockup.implicitHeight, trailingLoader.implicitHeight)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4

        BrandLockup {
            id: lockup
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
        }
        Loader {
            id: trailingLoader
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: header.trailing
        }
    }
}
