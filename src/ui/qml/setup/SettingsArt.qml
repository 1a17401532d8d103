// The allow page's picture: what the user approves the VPN service's installation in, the system's
// authentication window. A pointer clicks its password field, the password fills in and the pointer
// clicks "Authenticate". Finished pictures stand at 6.0 s; otherwise the loop runs
// while the picture can be seen, and reduced motion shows its still frame.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: art

    /// Stand at the finished frame, without a loop.
    property bool finished: false
    /// The settings guide; the authentication window looks the same for every guide.
    property string guide: "generic"
    property bool hasTouchID: false
    /// A fixed phase in seconds (the gallery); negative for none.
    property real phase: -1

    readonly property bool list: true
    readonly property alias clock: clock
    readonly property alias frame: frame

    implicitWidth: 420
    implicitHeight: 228
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Graphic
    Accessible.name: Language.l("In the system\u2019s authentication window, enter your password, then click Authenticate.")

    MotionGate { id: gate; target: art }
    LoopClock {
        id: clock
        period: 8.4
        still: 5.6
        reduceMotion: Theme.reduceMotion
        running: gate.open && !art.finished
        phase: art.finished ? 6.0 : art.phase
    }
    SetupArtFrame {
        id: frame
        t: clock.t
        list: art.list
    }

    Item {
        objectName: "authWindow"
        anchors.fill: parent

        Item {
            id: sheet
            width: 240
            height: sheetColumn.implicitHeight + 24
            x: 210 - width / 2
            y: 108 - height / 2
            Rectangle { x: 0; y: 6; width: parent.width; height: parent.height; radius: 10; color: "#000000"; opacity: 0.08 }
            Rectangle { anchors.fill: parent; radius: 10; color: Theme.surface; border.width: 1; border.color: Theme.hairlineHi }
            Column {
                id: sheetColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                Row {
                    spacing: 6
                    PhIcon { icon: "lock"; size: 13; color: Theme.text; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "authTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Language.l("Authentication Required")
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(12)
                        color: Theme.text
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 32
                    radius: 6
                    color: Theme.base
                    Row {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        AppIcon { size: 20; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Language.l("Wren VPN")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(11)
                            color: Theme.text
                        }
                    }
                    Rectangle {
                        objectName: "passwordField"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 92
                        height: 20
                        radius: 4
                        color: Theme.surface
                        border.width: 1
                        border.color: art.frame.card > 0 ? Theme.mint : Theme.hairlineHi
                        Text {
                            objectName: "passwordDots"
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10)
                            color: Theme.text
                            opacity: Math.max(art.frame.card, art.frame.switchOn)
                        }
                        PhIcon {
                            objectName: "fingerprint"
                            visible: art.hasTouchID
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "key"
                            size: 12
                            color: Theme.textDim
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 6
                    Rectangle {
                        width: cancelText.implicitWidth + 20
                        height: 20
                        radius: 5
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.hairlineHi
                        Text {
                            id: cancelText
                            anchors.centerIn: parent
                            text: Language.l("Cancel")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10)
                            color: Theme.textDim
                        }
                    }
                    Rectangle {
                        objectName: "authenticateButton"
                        width: doneText.implicitWidth + 24
                        height: 20
                        radius: 5
                        color: Theme.surfaceHi
                        Text {
                            id: doneText
                            anchors.centerIn: parent
                            text: Language.l("Authenticate")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10)
                            color: Theme.text
                        }
                    }
                }
            }
        }
    }

    SetupCursor {
        objectName: "cursor"
        x: art.frame.cursorX - width / 2
        y: art.frame.cursorY - height / 2
        pressed: art.frame.pressed
    }
}
