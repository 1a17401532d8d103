// The allow page's picture: the settings the user turns the VPN service on in, a pointer that clicks
// the control, the system's authorisation dialog coming and going, and the control turning on. The
// list form shows a sheet with a switch and "Done"; the window form a settings window whose row about
// the blocked service has an "Allow" button. Finished pictures stand at 6.0 s; otherwise the loop runs
// while the picture can be seen, and reduced motion shows its still frame.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: art

    /// Stand at the finished frame, without a loop.
    property bool finished: false
    /// "privacySecurity" (the window form), "networkExtensions" (the titled list), "generic".
    property string guide: "networkExtensions"
    property bool hasTouchID: false
    /// A fixed phase in seconds (the gallery); negative for none.
    property real phase: -1

    readonly property bool list: guide !== "privacySecurity"
    readonly property alias clock: clock
    readonly property alias frame: frame

    implicitWidth: 420
    implicitHeight: 228
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Graphic
    Accessible.name: Language.l(art.list ? "In Settings, turn on Wren VPN, then click Done."
                                         : "In Settings, open Privacy & Security, then click Allow.")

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

    // The list form.
    Item {
        objectName: "listForm"
        anchors.fill: parent
        visible: art.list

        Item {
            id: sheet
            width: 224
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
                Text {
                    visible: art.guide === "networkExtensions"
                    text: Language.l("Services")
                    textFormat: Text.PlainText
                    font: WrenFont.semibold(12)
                    color: Theme.text
                }
                Item {
                    visible: art.guide !== "networkExtensions"
                    width: 110
                    height: 15
                    Rectangle { y: 4; width: 110; height: 7; radius: 3.5; color: Theme.textFaint; opacity: 0.3 }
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
                    MiniSwitch {
                        objectName: "miniSwitch"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        on: art.frame.switchOn
                    }
                }
                Item {
                    width: parent.width
                    height: 20
                    Rectangle {
                        anchors.right: parent.right
                        width: doneText.implicitWidth + 24
                        height: 20
                        radius: 5
                        color: Theme.surfaceHi
                        Text {
                            id: doneText
                            anchors.centerIn: parent
                            text: Language.l("Done")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(10)
                            color: Theme.text
                        }
                    }
                }
            }
        }
        AuthCard {
            objectName: "listCard"
            hasTouchID: art.hasTouchID
            x: 210 - width / 2
            y: 110 - height / 2
            opacity: art.frame.card
            scale: art.frame.cardScale
        }
    }

    // The window form.
    Item {
        objectName: "windowForm"
        anchors.fill: parent
        visible: !art.list

        Rectangle { x: 0; y: 6; width: 420; height: 228; radius: 14; color: "#000000"; opacity: 0.06 }
        Rectangle { anchors.fill: parent; radius: 14; color: Theme.surface }
        Rectangle {  // the sidebar, rounded on the left only
            width: 132; height: 228; radius: 14; color: Theme.sidebar
            Rectangle { x: 118; width: 14; height: 228; color: Theme.sidebar }
        }
        Row {
            x: 14; y: 14; spacing: 6
            Repeater {
                model: 3
                delegate: Rectangle { width: 10; height: 10; radius: 5; color: Theme.textFaint; opacity: 0.35 }
            }
        }
        Column {
            x: 8; y: 40; spacing: 6
            Repeater {
                model: [64, 52, 0, 72, -1, 46, 66]
                delegate: Rectangle {
                    id: sideRow
                    required property var modelData
                    readonly property bool selected: modelData < 0
                    width: 116; height: 20; radius: 6
                    color: selected ? Theme.hairlineHi : "transparent"
                    Row {
                        x: 6; anchors.verticalCenter: parent.verticalCenter; spacing: 8
                        Rectangle { width: 14; height: 14; radius: 4; color: Theme.textFaint; opacity: sideRow.selected ? 0.7 : 0.3 }
                        Text {
                            visible: sideRow.selected
                            width: 84
                            anchors.verticalCenter: parent.verticalCenter
                            text: Language.l("Privacy & Security")
                            textFormat: Text.PlainText
                            font: WrenFont.medium(11)
                            fontSizeMode: Text.HorizontalFit
                            minimumPointSize: 8
                            color: Theme.text
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            visible: !sideRow.selected && sideRow.modelData > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(0, sideRow.modelData); height: 6; radius: 3
                            color: Theme.textFaint; opacity: 0.25
                        }
                    }
                }
            }
        }
        Column {
            x: 146; y: 20; width: 260; spacing: 10
            Text {
                text: Language.l("Privacy & Security")
                textFormat: Text.PlainText
                font: WrenFont.semibold(13)
                color: Theme.text
            }
            Rectangle {
                width: 260
                height: box.implicitHeight
                radius: 8
                color: Theme.base
                border.width: 1
                border.color: Theme.hairline
                component GreyRow: Item {
                    property real bar: 110
                    width: 260; height: 30
                    Rectangle { x: 10; anchors.verticalCenter: parent.verticalCenter; width: parent.bar; height: 6; radius: 3; color: Theme.textFaint; opacity: 0.25 }
                    Rectangle {
                        anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter
                        width: 12; height: 12; radius: 6; color: "transparent"; border.width: 1; border.color: Theme.textFaint; opacity: 0.3
                    }
                }
                component Divider: Item {
                    width: 260; height: 1
                    Rectangle { x: 10; width: 250; height: 1; color: Theme.hairline }
                }
                Column {
                    id: box
                    GreyRow { bar: 110 }
                    Divider {}
                    Item {
                        width: 260; height: 44
                        Text {
                            x: 10
                            width: 260 - 20 - allowButton.width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: Language.l("System software from \u201CWren VPN\u201D was blocked from loading.")
                            textFormat: Text.PlainText
                            font: WrenFont.regular(10)
                            color: Theme.text
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            opacity: 1 - art.frame.approval
                        }
                        Item {
                            id: allowButton
                            anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter
                            width: allowText.implicitWidth + 20; height: 20
                            Rectangle {
                                objectName: "allowButton"
                                anchors.fill: parent; radius: 5; color: Theme.surfaceHi
                                opacity: 1 - art.frame.approval
                                Text { id: allowText; anchors.centerIn: parent; text: Language.l("Allow"); textFormat: Text.PlainText; font: WrenFont.medium(10); color: Theme.text }
                                Rectangle {
                                    objectName: "allowRing"
                                    anchors.fill: parent; radius: 5; color: "transparent"
                                    border.width: 2; border.color: Theme.mint; opacity: art.frame.highlight
                                }
                            }
                            PhIcon {
                                objectName: "allowedCheck"
                                anchors.centerIn: parent; icon: "checkCircle"; filled: true; size: 18; color: Theme.mint
                                opacity: art.frame.approval
                            }
                        }
                    }
                    Divider {}
                    GreyRow { bar: 80 }
                }
            }
        }
        AuthCard {
            objectName: "windowCard"
            hasTouchID: art.hasTouchID
            x: 286 - width / 2
            y: 128 - height / 2
            opacity: art.frame.card
            scale: art.frame.cardScale
        }
        Rectangle { anchors.fill: parent; radius: 14; color: "transparent"; border.width: 1; border.color: Theme.hairlineHi }
    }

    SetupCursor {
        objectName: "cursor"
        x: art.frame.cursorX - width / 2
        y: art.frame.cursorY - height / 2
        pressed: art.frame.pressed
    }
}
