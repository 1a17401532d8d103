// A row of the account page's cards that is one button: a WideListRow as its label, the whole
// rectangle clickable. It runs `run`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: button

    property string symbol
    property string title
    property string value: ""
    property var run: null

    width: parent ? parent.width : implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: Language.l(title)
    onClicked: {
        const handler = button.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: clicked()
    contentItem: WideListRow {
        id: row
        symbol: button.symbol
        title: button.title
        value: button.value
    }
    background: Rectangle {
        radius: 8
        color: button.down ? Qt.alpha(Theme.text, 0.06) : "transparent"
        FocusRing { target: button }
    }
}
