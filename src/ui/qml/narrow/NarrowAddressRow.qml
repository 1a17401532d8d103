// The address row of the narrow connect screen's regular column and wide dashboard: "Current IP", the
// address and a chevron; a tap asks for the connection details.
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
    contentItem: Item {
        Text {
            id: title
            objectName: "home_ip_address_title"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l("Current IP")
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textDim
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Text {
                objectName: "home_ip_address_value"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, row.width - 32 - title.implicitWidth - 8 - 12 - 12))
                text: Language.l(row.look.address)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: WrenFont.steadyDigits(WrenFont.medium(13))
                color: Theme.text
            }
            ListChevron { anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
