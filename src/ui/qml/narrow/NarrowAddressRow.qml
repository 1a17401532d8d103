// The address row of the narrow connect screen: the badge, "Your IP now" or "Current IP" and the
// address; a tap asks for the connection details.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: row

    required property NarrowConnectLook look

    objectName: "home_ip_address"
    implicitHeight: 56
    hoverEnabled: false
    Accessible.role: Accessible.Button
    Accessible.name: Language.l("View connection details")
    onClicked: row.look.showDetails = true

    background: Rectangle {
        radius: Metrics.radiusLg
        color: Theme.surface
    }
    contentItem: Row {
        leftPadding: 16
        rightPadding: 16
        spacing: 12
        NarrowIpBadge { anchors.verticalCenter: parent.verticalCenter; badge: row.look.badge }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 32 - 36 - 12 - 24
            Text {
                text: Language.l(row.look.addressTitle)
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.textDim
            }
            Text {
                width: parent.width
                text: Language.l(row.look.address)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: WrenFont.steadyDigits(WrenFont.medium(13))
                color: Theme.text
            }
        }
        ListChevron { anchors.verticalCenter: parent.verticalCenter }
    }
}
