// The allow page's picture: what the user approves the VPN service's installation in, the system's
// authentication window. A pointer clicks its password field, the password fills in and the pointer
// clicks "Authenticate". Finished pictures stand at 6.0 s; otherwise the loop runs
// while the picture can be seen, and reduced motion shows its still frame. Its design size is
// 420 x 228; given another size it draws every part at that size, never scaled as a whole.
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

    /// The shown size over the design size.
    readonly property real zoom: implicitWidth > 0 ? width / implicitWidth : 1

    implicitWidth: 420
    implicitHeight: 228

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
            width: 240 * art.zoom
            height: sheetColumn.implicitHeight + 24 * art.zoom
            x: 210 * art.zoom - width / 2
            y: 108 * art.zoom - height / 2
            Rectangle { x: 0; y: 6 * art.zoom; width: parent.width; height: parent.height; radius: 10 * art.zoom; color: "#000000"; opacity: 0.08 }
            Rectangle { anchors.fill: parent; radius: 10 * art.zoom; color: Theme.surface; border.width: Math.max(1, Math.round(art.zoom)); border.color: Theme.hairlineHi }
            Column {
                id: sheetColumn
                x: 12 * art.zoom
                y: 12 * art.zoom
                width: parent.width - 24 * art.zoom
                spacing: 10 * art.zoom
                Row {
                    spacing: 6 * art.zoom
                    PhIcon { icon: "lock"; size: 13 * art.zoom; color: Theme.text; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "authTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Language.l("Authentication Required")
                        textFormat: Text.PlainText
                        font: WrenFont.semibold(12 * art.zoom)
                        color: Theme.text
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 32 * art.zoom
                    radius: 6 * art.zoom
                    color: Theme.base
                    Row {
                        x: 10 * art.zoom
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8 * art.zoom
                        AppIcon { size: 20 * art.zoom; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Language.l("Wren VPN")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(11 * art.zoom)
                            color: Theme.text
                        }
                    }
                    Rectangle {
                        objectName: "passwordField"
                        anchors.right: parent.right
                        anchors.rightMargin: 8 * art.zoom
                        anchors.verticalCenter: parent.verticalCenter
                        width: 92 * art.zoom
                        height: 20 * art.zoom
                        radius: 4 * art.zoom
                        color: Theme.surface
                        border.width: Math.max(1, Math.round(art.zoom))
                        border.color: art.frame.card > 0 ? Theme.mint : Theme.hairlineHi
                        Text {
                            objectName: "passwordDots"
                            x: 6 * art.zoom
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10 * art.zoom)
                            color: Theme.text
                            opacity: Math.max(art.frame.card, art.frame.switchOn)
                        }
                        PhIcon {
                            objectName: "fingerprint"
                            visible: art.hasTouchID
                            anchors.right: parent.right
                            anchors.rightMargin: 4 * art.zoom
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "key"
                            size: 12 * art.zoom
                            color: Theme.textDim
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    spacing: 6 * art.zoom
                    Rectangle {
                        width: cancelText.implicitWidth + 20 * art.zoom
                        height: 20 * art.zoom
                        radius: 5 * art.zoom
                        color: "transparent"
                        border.width: Math.max(1, Math.round(art.zoom))
                        border.color: Theme.hairlineHi
                        Text {
                            id: cancelText
                            anchors.centerIn: parent
                            text: Language.l("Cancel")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10 * art.zoom)
                            color: Theme.textDim
                        }
                    }
                    Rectangle {
                        objectName: "authenticateButton"
                        width: doneText.implicitWidth + 24 * art.zoom
                        height: 20 * art.zoom
                        radius: 5 * art.zoom
                        color: Theme.surfaceHi
                        Text {
                            id: doneText
                            anchors.centerIn: parent
                            text: Language.l("Authenticate")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10 * art.zoom)
                            color: Theme.text
                        }
                    }
                }
            }
        }
    }

    SetupCursor {
        objectName: "cursor"
        zoom: art.zoom
        x: art.frame.cursorX * art.zoom - width / 2
        y: art.frame.cursorY * art.zoom - height / 2
        pressed: art.frame.pressed
    }
}
