// The quiet layout's address row: "Your IP now" or "Current IP", the address and a chevron; a tap asks
// for the connection details.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: row

    required property NarrowConnectLook look

    objectName: "home_quiet_address"
    implicitHeight: 52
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
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l(row.look.addressTitle)
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.textDim
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l(row.look.address)
                textFormat: Text.PlainText
                font: WrenFont.steadyDigits(WrenFont.semibold(16))
                color: Theme.text
            }
            ListChevron { anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
