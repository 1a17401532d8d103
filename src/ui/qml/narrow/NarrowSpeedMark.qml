// The speed mark beside a location's name: bars filled to a third, two thirds or all (mint, amber for
// the slowest), and the round trip in milliseconds when there is one. `place` is a tile or card map of
// NarrowConnectLook.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Row {
    id: mark

    property var place: ({})

    spacing: 4
    visible: (mark.place.speed ?? 0) !== 0

    Row {
        anchors.bottom: parent.bottom
        spacing: 2
        Repeater {
            model: 3
            delegate: Rectangle {
                required property int index
                anchors.bottom: parent.bottom
                width: 3
                height: 4 + index * 3
                radius: 1
                color: (index + 1) / 3 <= (mark.place.fill ?? 0) + 0.01
                       ? (mark.place.amber ? Theme.amber : Theme.mint) : Theme.hairlineHi
            }
        }
    }
    Text {
        visible: mark.place.speed === 2
        text: Language.l("{0} ms").split("{0}").join(String(mark.place.ms ?? ""))
        textFormat: Text.PlainText
        font: WrenFont.steadyDigits(WrenFont.caption)
        color: Theme.textDim
    }
}
