// One quick-location chip. A fleet chip (`city` set) shows the flag, the server's name and, when it
// is down, an amber shield in a capsule, with a mint border on the current one; a country chip shows
// the flag and the country's name (wrapping up to three lines) on a rounded rectangle.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: chip

    property var chip: ({})
    property bool city: true
    property bool wide: false
    property bool largeText: false
    /// The new look: a fleet chip on the surface colour.
    property bool newLook: false
    property var tapped: null

    implicitHeight: chip.city ? 48 : Math.max(48, label.implicitHeight + 16)
    implicitWidth: chip.wide ? 300 : Math.min(chip.largeText ? 220 : 180, inner.implicitWidth + (chip.city ? 22 : 24))
    hoverEnabled: false
    Accessible.role: Accessible.Button
    Accessible.name: chip.chip.accessibleName ?? ""
    onClicked: {
        const handler = chip.tapped
        if (typeof handler === "function") handler(chip.chip)
    }

    contentItem: Item {
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: chip.city ? 42 : parent.height
            radius: chip.city ? 21 : Metrics.radiusMd
            color: chip.city && !chip.newLook ? Theme.surfaceHi : Theme.surface
            border.width: chip.city && chip.chip.current ? 1.5 : 0
            border.color: Theme.mint
        }
        Row {
            id: inner
            x: chip.city ? 8 : 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            FlagBadge { anchors.verticalCenter: parent.verticalCenter; countryCode: chip.chip.code ?? ""; size: 24 }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                // The room the chip gives its name: all of a wide chip, else up to 180 (220 with
                // large text) less the flag, the shield and the padding.
                readonly property real room: (chip.wide ? chip.width : (chip.largeText ? 220 : 180))
                                             - 24 - 8 - (chip.chip.down ? 19 : 0) - (chip.city ? 22 : 24)
                width: Math.min(implicitWidth, room)
                text: Language.l(chip.city ? (chip.chip.name ?? "") : (chip.chip.name ?? ""))
                textFormat: Text.PlainText
                maximumLineCount: chip.city ? 1 : 3
                wrapMode: chip.city ? Text.NoWrap : Text.Wrap
                elide: Text.ElideRight
                font: WrenFont.medium(14)
                color: Theme.text
            }
            PhIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.chip.down ?? false
                icon: "shield"
                size: 11
                color: Theme.amber
            }
        }
    }
}
