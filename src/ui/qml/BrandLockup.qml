// The brand: the mark in the accent, the product name and a small "VPN" caption, read by assistive
// technology as one element, "Wren VPN".
import QtQuick
import Wren.Ui

Item {
    id: lockup

    property real markSize: 24
    property real textSize: 18

    implicitWidth: vpn.x + vpn.implicitWidth
    implicitHeight: Math.max(markSize, name.implicitHeight, vpn.implicitHeight)

    Accessible.role: Accessible.StaticText
    Accessible.name: Language.l("Wren VPN")

    BrandMark {
        id: mark
        width: lockup.markSize
        height: lockup.markSize
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.mint
        Accessible.ignored: true
    }
    Text {
        id: name
        x: mark.width + 8
        anchors.verticalCenter: parent.verticalCenter
        text: Language.l("Wren")
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.semibold(lockup.textSize), -0.4)
        color: Theme.text
        Accessible.ignored: true
    }
    Text {
        id: vpn
        // Four points closer to the name than the spacing between the other parts.
        x: name.x + name.implicitWidth + 8 - 4
        anchors.verticalCenter: parent.verticalCenter
        text: Language.l("VPN")
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.medium(12), 0.7)
        color: Theme.textDim
        Accessible.ignored: true
    }
}
