// A numbered instruction: the number in a small outlined circle, then the text.
import QtQuick
import Wren.Ui

Row {
    id: label

    property int number: 1
    /// English; looked up when drawn.
    property string text: ""
    property font font: WrenFont.label
    /// The text wraps within this width when set.
    property real textWidth: -1

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: label.number + " " + Language.l(label.text)

    Rectangle {
        width: 18
        height: 18
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: Theme.hairlineHi
        anchors.verticalCenter: label.textWidth > 0 ? undefined : parent.verticalCenter
        Accessible.ignored: true
        Text {
            anchors.centerIn: parent
            text: String(label.number)
            textFormat: Text.PlainText
            font: WrenFont.semibold(11)
            color: Theme.textDim
        }
    }
    Text {
        anchors.verticalCenter: label.textWidth > 0 ? undefined : parent.verticalCenter
        width: label.textWidth > 0 ? label.textWidth : implicitWidth
        text: Language.l(label.text)
        textFormat: Text.PlainText
        font: label.font
        color: Theme.text
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
}
