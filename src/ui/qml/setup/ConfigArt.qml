// The configuration page's picture: the system's prompt to add the VPN configuration, its
// "Authenticate" highlighted, then the authorisation dialog over it while the prompt dims.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: art

    property bool hasTouchID: false
    /// A fixed phase in seconds (the gallery); negative for none.
    property real phase: -1
    readonly property alias clock: clock
    readonly property alias frame: frame

    implicitWidth: 400
    implicitHeight: 200
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Graphic
    Accessible.name: Language.l(art.hasTouchID
        ? "Linux asks to add the VPN configuration. Touch the fingerprint reader, then click Authenticate."
        : "Linux asks to add the VPN configuration. Enter your password, then click Authenticate.")

    MotionGate { id: gate; target: art }
    LoopClock {
        id: clock
        period: 5.0
        still: 1.4
        reduceMotion: Theme.reduceMotion
        running: gate.open
        phase: art.phase
    }
    SetupArtFrame { id: frame; t: clock.t }

    Item {
        objectName: "prompt"
        width: 250
        height: promptColumn.implicitHeight + 36
        anchors.centerIn: parent
        opacity: art.frame.prompt
        Rectangle { x: 0; y: 6; width: parent.width; height: parent.height; radius: 14; color: "#000000"; opacity: 0.06 }
        Rectangle { anchors.fill: parent; radius: 14; color: Theme.surface; border.width: 1; border.color: Theme.hairlineHi }
        Column {
            id: promptColumn
            anchors.centerIn: parent
            spacing: 10
            AppIcon { size: 40; anchors.horizontalCenter: parent.horizontalCenter }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 170; height: 7; radius: 3.5; color: Theme.textFaint; opacity: 0.35 }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 130; height: 6; radius: 3; color: Theme.textFaint; opacity: 0.22 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                topPadding: 4
                Repeater {
                    model: ["Cancel", "Authenticate"]
                    delegate: Rectangle {
                        id: promptButton
                        required property string modelData
                        required property int index
                        width: 96; height: 24; radius: 6; color: Theme.surfaceHi
                        Text {
                            anchors.centerIn: parent
                            text: Language.l(promptButton.modelData)
                            textFormat: Text.PlainText
                            font: WrenFont.medium(11)
                            color: Theme.text
                        }
                        Rectangle {
                            objectName: promptButton.index === 1 ? "allowRing" : ""
                            visible: promptButton.index === 1
                            anchors.fill: parent; radius: 6; color: "transparent"
                            border.width: 2; border.color: Theme.mint; opacity: art.frame.ring
                        }
                    }
                }
            }
        }
    }
    AuthCard {
        objectName: "card"
        hasTouchID: art.hasTouchID
        x: art.width / 2 + 70 - width / 2
        y: art.height / 2 + 30 - height / 2
        opacity: art.frame.promptCard
        scale: art.frame.promptCardScale
    }
}
