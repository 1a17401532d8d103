// The three window buttons of a titled window, drawn as plain dots for pictures of a window whose
// frame the picture does not hold: laid over the window's top leading corner, they stand where a
// desktop draws close, minimise and zoom.
import QtQuick
import Wren.Ui

Row {
    spacing: 8
    leftPadding: 13
    topPadding: 18
    Repeater {
        model: 3
        Rectangle {
            width: 12
            height: 12
            radius: 6
            color: Qt.alpha(Theme.textFaint, 0.45)
        }
    }
}
