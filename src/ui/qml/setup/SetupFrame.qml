// The layout of every set-up page: a top bar with an optional "Later", the picture, the title, the
// message, an optional extra view, an optional status line and one main button, floating near the
// middle of the window. Return presses the main button, Escape "Later".
import QtQuick
import QtQuick.Layouts
import Wren.Ui

FocusScope {
    id: frame

    /// English texts; looked up when drawn.
    property string title: ""
    property string message: ""
    /// "", "waiting", "done", "note".
    property string status: ""
    property string statusText: ""
    property bool reserveStatus: false
    property string action: ""
    /// The main action runs: spinner in the button, button disabled.
    property bool busy: false
    /// The main button's action.
    property var run: null
    /// "Later" shows and calls this when set.
    property var later: null
    /// The picture (its implicit size is its design size; the frame gives it the size it is shown at,
    /// the frame's picture height and the width in proportion, and the picture draws at that size,
    /// never scaled as a whole), and the extra view between the message and the status line; the
    /// frame takes them in as its own children.
    property Item art: null
    property Item accessory: null
    property bool hasAccessory: accessory !== null

    readonly property SetupPageLook rules: SetupPageLook {}

    focus: true
    Keys.onReturnPressed: frame.press()
    Keys.onEnterPressed: frame.press()
    Keys.onEscapePressed: frame.call(frame.later)

    function call(handler) {
        if (typeof handler === "function") handler()
    }
    function press() {
        if (!frame.busy) frame.call(frame.run)
    }

    // The picture takes the size it is shown at.
    onArtChanged: frame.fitArt()
    Component.onCompleted: frame.fitArt()
    function fitArt() {
        if (frame.art === null) return
        frame.art.width = Qt.binding(() => artBox.width)
        frame.art.height = Qt.binding(() => artBox.height)
    }

    Item {
        objectName: "topBar"
        x: 0
        y: 8
        width: parent.width
        height: 40
        GhostButton {
            objectName: "later"
            visible: typeof frame.later === "function"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            height: 32
            text: Language.l("Later")
            tint: Theme.textDim
            font: WrenFont.label
            onClicked: frame.call(frame.later)
        }
    }

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 48
        width: Math.min(520, frame.width - 64)
        height: frame.height - 48
        spacing: 0

        Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
        Item {
            id: artBox
            objectName: "art"
            readonly property real artWidth: frame.art ? frame.art.implicitWidth : 0
            readonly property real artHeight: frame.art ? frame.art.implicitHeight : 0
            readonly property real k: height / Math.max(1, artHeight)
            Layout.alignment: Qt.AlignHCenter // qmllint disable
            Layout.preferredHeight: frame.rules.artHeight(frame.height)
            Layout.preferredWidth: artWidth * k
            data: frame.art ? [frame.art] : []
        }
        Text {
            objectName: "title"
            Layout.fillWidth: true
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width
            Layout.topMargin: 24
            text: Language.l(frame.title)
            textFormat: Text.PlainText
            font: WrenFont.tracked(WrenFont.bold(26), -0.4)
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "message"
            Layout.fillWidth: true
            Layout.preferredWidth: column.width
            Layout.maximumWidth: column.width
            Layout.topMargin: 8
            text: Language.l(frame.message)
            textFormat: Text.PlainText
            font: WrenFont.regular(15)
            color: Theme.textDim
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            objectName: "accessory"
            visible: frame.hasAccessory
            Layout.alignment: Qt.AlignHCenter // qmllint disable
            Layout.topMargin: 16
            Layout.preferredWidth: Math.min(column.width, frame.accessory ? frame.accessory.implicitWidth : 0)
            Layout.maximumWidth: column.width
            Layout.preferredHeight: frame.accessory ? frame.accessory.implicitHeight : 0
            data: frame.accessory ? [frame.accessory] : []
        }
        StatusLine {
            objectName: "statusLine"
            visible: frame.status !== "" || frame.reserveStatus
            Layout.alignment: Qt.AlignHCenter // qmllint disable
            Layout.topMargin: 16
            status: frame.status
            text: frame.statusText
        }
        SolidButton {
            id: main
            objectName: "main"
            Layout.alignment: Qt.AlignHCenter // qmllint disable
            Layout.preferredWidth: 280
            Layout.topMargin: 16
            text: Language.l(frame.action)
            enabled: !frame.busy
            onClicked: frame.press()
            RingSpinner {
                objectName: "mainSpinner"
                visible: frame.busy
                width: 14
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                x: (main.width - main.implicitContentWidth) / 2 - width - 8
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 24 }
    }
}
