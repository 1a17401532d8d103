// Three signal bars for a measured latency, bottom-aligned, 2 points apart, 3 wide and 5, 8 and 11
// high: the lit ones in the secondary text colour, the others faint. One element for assistive
// technology, named after its level.
pragma ComponentBehavior: Bound

import QtQuick
import Wren.Ui

Row {
    id: bars

    property int ms: 0

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: Language.l(look.label)

    SignalBarsLook {
        id: look
        ms: bars.ms
    }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            anchors.bottom: parent.bottom
            width: 3
            height: 5 + 3 * index
            radius: 1
            color: index < look.level ? Theme.textDim : Qt.alpha(Theme.textFaint, 0.35)
            Accessible.ignored: true
        }
    }
}
