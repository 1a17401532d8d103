// The session line of the server tile: the time connected, the bytes down and up ("—" until the
// tunnel answers). While shown, the view-model ticks its clock and asks for the counters each second.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Row {
    id: stats

    required property NarrowConnectLook look

    spacing: 8

    // Made and destroyed with the line: the clock and the counters run while it exists.
    Component.onCompleted: stats.look.sessionShown = true
    Component.onDestruction: stats.look.sessionShown = false

    component Cell: Column {
        id: cell
        property string title
        property string value
        width: (stats.width - 16) / 3
        spacing: 2
        Text {
            width: cell.width
            text: Language.l(cell.title)
            textFormat: Text.PlainText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            font: WrenFont.micro
            color: Theme.textFaint
        }
        Text {
            width: cell.width
            text: cell.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: WrenFont.steadyDigits(WrenFont.semibold(16))
            color: Theme.text
        }
    }

    Cell { title: "Connected"; value: stats.look.elapsed }
    Cell { title: "Down"; value: stats.look.down }
    Cell { title: "Up"; value: stats.look.up }
}
