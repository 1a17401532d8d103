// The one-line status under a set-up page's text: waiting (a spinner), done (a check) or a plain
// note; with no status a blank line keeps its 24-point height.
import QtQuick
import Wren.Ui

Item {
    id: line

    /// "", "waiting", "done", "note".
    property string status: ""
    /// English; looked up when drawn.
    property string text: ""

    implicitWidth: row.implicitWidth
    implicitHeight: 24

    Accessible.role: Accessible.StaticText
    Accessible.name: line.status === "" ? "" : Language.l(line.text)
    Accessible.ignored: line.status === ""

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        RingSpinner {
            objectName: "statusSpinner"
            visible: line.status === "waiting"
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        PhIcon {
            objectName: "statusCheck"
            visible: line.status === "done"
            icon: "checkCircle"
            filled: true
            size: 15
            color: Theme.mint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            text: line.status === "" ? " " : Language.l(line.text)
            textFormat: Text.PlainText
            font: WrenFont.label
            color: line.status === "done" ? Theme.text : Theme.textDim
        }
    }
}
