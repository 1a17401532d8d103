// The configuration page's picture: the system's prompt to add the VPN configuration, its
// "Authenticate" highlighted, then the authorisation dialog over it while the prompt dims. Its design
// size is 400 x 200; given another size it draws every part at that size, never scaled as a whole.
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
    /// The shown size over the design size.
    readonly property real zoom: implicitWidth > 0 ? width / implicitWidth : 1

    implicitWidth: 400
    implicitHeight: 200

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
        width: 250 * art.zoom
        height: promptColumn.implicitHeight + 36 * art.zoom
        anchors.centerIn: parent
        opacity: art.frame.prompt
        Rectangle { x: 0; y: 6 * art.zoom; width: parent.width; height: parent.height; radius: 14 * art.zoom; color: "#000000"; opacity: 0.06 }
        Rectangle { anchors.fill: parent; radius: 14 * art.zoom; color: Theme.surface; border.width: Math.max(1, Math.round(art.zoom)); border.color: Theme.hairlineHi }
        Column {
            id: promptColumn
            anchors.centerIn: parent
            spacing: 10 * art.zoom
            AppIcon { size: 40 * art.zoom; anchors.horizontalCenter: parent.horizontalCenter }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 170 * art.zoom; height: 7 * art.zoom; radius: height / 2; color: Theme.textFaint; opacity: 0.35 }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 130 * art.zoom; height: 6 * art.zoom; radius: height / 2; color: Theme.textFaint; opacity: 0.22 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8 * art.zoom
                topPadding: 4 * art.zoom
                Repeater {
                    model: ["Cancel", "Authenticate"]
                    delegate: Rectangle {
                        id: promptButton
                        required property string modelData
                        required property int index
                        width: 96 * art.zoom; height: 24 * art.zoom; radius: 6 * art.zoom; color: Theme.surfaceHi
                        Text {
                            anchors.centerIn: parent
                            text: Language.l(promptButton.modelData)
                            textFormat: Text.PlainText
                            font: WrenFont.medium(11 * art.zoom)
                            color: Theme.text
                        }
                        Rectangle {
                            objectName: promptButton.index === 1 ? "allowRing" : ""
                            visible: promptButton.index === 1
                            anchors.fill: parent; radius: 6 * art.zoom; color: "transparent"
                            border.width: 2 * art.zoom; border.color: Theme.mint; opacity: art.frame.ring
                        }
                    }
                }
            }
        }
    }
    AuthCard {
        objectName: "card"
        hasTouchID: art.hasTouchID
        // It grows into place by its own size, not by a scale.
        zoom: art.zoom * art.frame.promptCardScale
        x: art.width / 2 + 70 * art.zoom - width / 2
        y: art.height / 2 + 30 * art.zoom - height / 2
        opacity: art.frame.promptCard
    }
}
