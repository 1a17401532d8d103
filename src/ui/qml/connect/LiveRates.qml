// The download and upload speeds side by side, or one above the other where they do not fit; "—"
// in the faint colour while there is no reading.
import QtQuick
import Wren.Ui

Item {
    id: rates

    required property DashboardSideLook side
    property real size: 13
    readonly property bool fits: width <= 0 || width >= down.implicitWidth + up.implicitWidth + 10

    implicitWidth: down.implicitWidth + up.implicitWidth + 10
    implicitHeight: fits ? Math.max(down.implicitHeight, up.implicitHeight) : down.implicitHeight + up.implicitHeight + 2

    component Reading: Row {
        id: reading
        property string arrow
        property string value
        property string accessible
        property real size: 13
        property bool known: false
        spacing: 3
        Accessible.role: Accessible.StaticText
        Accessible.name: accessible
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: reading.arrow
            textFormat: Text.PlainText
            font: WrenFont.semibold(10)
            color: Theme.textFaint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: reading.value
            textFormat: Text.PlainText
            font: WrenFont.steadyDigits(WrenFont.semibold(reading.size))
            color: reading.known ? Theme.text : Theme.textFaint
        }
    }

    Reading {
        id: down
        objectName: "rateDown"
        size: rates.size
        known: rates.side.ratesKnown
        arrow: "\u2193"
        value: rates.side.rxText
        accessible: rates.side.rxAccessible
    }
    Reading {
        id: up
        objectName: "rateUp"
        x: rates.fits ? down.implicitWidth + 10 : 0
        y: rates.fits ? 0 : down.implicitHeight + 2
        size: rates.size
        known: rates.side.ratesKnown
        arrow: "\u2191"
        value: rates.side.txText
        accessible: rates.side.txAccessible
    }
}
