// Three rising signal bars (5, 8 and 11 points) beside a location, as many lit as its latency grade
// allows, in the grade's colour; unlit bars in the quiet hairline. 13 x 11 points, bottom-aligned,
// silent to assistive technology.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Row {
    id: glyph

    property alias grade: look.grade

    spacing: 2
    height: 11
    Accessible.ignored: true

    LatencyLook { id: look }

    Repeater {
        model: 3
        Rectangle {
            required property int index
            y: glyph.height - height
            width: 3
            height: 3 * index + 5
            radius: 1
            color: index < look.bars
                   ? (look.grade === LatencyLook.Good ? Theme.mint : look.grade === LatencyLook.Fair ? Theme.amber : Theme.rose)
                   : Theme.hairlineHi
        }
    }
}
