// The dashboard's three protection switches: kill switch, auto-connect and, where the network's
// country is known, local sites without VPN (disabled while the kill switch is on).
import QtQuick
import Wren.Ui

DashCard {
    id: card

    required property DashboardSideLook side

    objectName: "quickSwitches"
    implicitHeight: column.implicitHeight

    component Line: Item {
        id: line
        property string title
        property bool isOn
        property bool lineEnabled: true
        signal flipped(bool on)
        width: parent ? parent.width : 0
        height: 44
        Text {
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
            text: Language.l(line.title)
            textFormat: Text.PlainText
            font: WrenFont.regular(13)
            color: line.lineEnabled ? Theme.text : Theme.textFaint
        }
        WideSwitch {
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            title: line.title
            isOn: line.isOn
            enabled: line.lineEnabled
            onToggled: on => line.flipped(on)
        }
    }

    Column {
        id: column
        width: card.width
        Line {
            objectName: "killSwitchLine"
            title: "Kill switch"
            isOn: card.side.killSwitch
            onFlipped: on => card.side.killSwitch = on
        }
        Hairline { width: parent.width }
        Line {
            objectName: "autoConnectLine"
            title: "Auto-connect"
            isOn: card.side.autoConnect
            onFlipped: on => card.side.autoConnect = on
        }
        Hairline { width: parent.width; visible: card.side.localSitesShown }
        Line {
            objectName: "localSitesLine"
            visible: card.side.localSitesShown
            title: "Local sites without VPN"
            isOn: card.side.localSitesOn
            lineEnabled: card.side.localSitesEnabled
            onFlipped: on => card.side.localSitesOn = on
        }
    }
}
