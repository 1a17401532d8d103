// The quiet and new-look layouts' session line: the time connected and, unless `clockOnly`, the bytes
// down and up once the tunnel has answered. While it exists the view-model ticks its clock and, unless
// `clockOnly`, asks for counters.
import QtQuick
import Wren.Ui

Column {
    id: session

    required property NarrowConnectLook look
    property bool clockOnly: false

    spacing: 4
    Component.onCompleted: {
        session.look.countersWanted = !session.clockOnly
        session.look.sessionShown = true
    }
    Component.onDestruction: session.look.sessionShown = false

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: session.look.elapsed
        textFormat: Text.PlainText
        font: WrenFont.steadyDigits(WrenFont.semibold(20))
        color: Theme.textDim
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !session.clockOnly && session.look.hasCounters
        text: "↓ " + session.look.down + "   ↑ " + session.look.up
        textFormat: Text.PlainText
        font: WrenFont.steadyDigits(WrenFont.caption)
        color: Theme.textFaint
    }
}
