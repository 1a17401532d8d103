// One card of the locations grid: the flag disc (grey while offline), the country and one line of
// state under it, and at the trailing edge the "Back soon" tag, the check disc or the signal bars.
// `card` is one card map of LocationsLook; the whole card is one button that runs `run`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: control

    property var card: ({})
    property var run: null
    readonly property bool shownSelected: card.selected === true
    readonly property bool online: card.online === true

    implicitHeight: 72
    hoverEnabled: true
    opacity: card.opacity !== undefined ? card.opacity : 1
    Accessible.role: Accessible.Button
    Accessible.name: card.accessibleName || ""
    onClicked: {
        const handler = control.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Item {
        // The glow hugs the border from outside while the card is shown as selected.
        Rectangle {
            objectName: "cardGlow"
            anchors.fill: parent
            anchors.margins: -3
            radius: 19
            color: "transparent"
            border.width: 3
            border.color: control.shownSelected ? Qt.alpha(Theme.mint, 0.14) : "transparent"
        }
        Rectangle {
            objectName: "cardBody"
            anchors.fill: parent
            radius: 16
            color: Theme.surface
            border.width: control.shownSelected ? 1.5 : 1
            border.color: control.shownSelected ? Theme.mint : (control.hovered ? Theme.hairlineHi : Theme.hairline)
        }
        FocusRing { target: control; baseRadius: 16 }
    }

    contentItem: Item {
        implicitHeight: 72

        WideRoundFlag {
            id: flag
            objectName: "cardFlag"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            code: control.card.flagCode || ""
            size: 40
            // An offline place is drawn grey: the flag fades behind the surface.
            opacity: control.online ? 1 : 0.45
        }
        Rectangle {
            anchors.fill: flag
            radius: width / 2
            visible: !control.online
            color: Qt.alpha(Theme.textFaint, 0.55)
        }

        Column {
            anchors.left: flag.right
            anchors.leftMargin: 14
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: control.card.name || ""
                textFormat: Text.PlainText
                font: WrenFont.semibold(14)
                color: Theme.text
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardState"
                width: parent.width
                text: control.card.stateText || ""
                textFormat: Text.PlainText
                font: WrenFont.regular(12)
                color: control.card.warns ? Theme.amber : Theme.textDim
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        Item {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: control.card.mark === "backSoon" ? tag.implicitWidth
                 : control.card.mark === "check" ? 24
                 : control.card.mark === "bars" ? 13 : 0
            height: 24

            WideTag {
                id: tag
                anchors.verticalCenter: parent.verticalCenter
                visible: control.card.mark === "backSoon"
                label: "Back soon"
                tint: Theme.amber
                fill: Qt.alpha(Theme.amber, 0.14)
            }
            Rectangle {
                objectName: "cardCheck"
                visible: control.card.mark === "check"
                width: 24
                height: 24
                radius: 12
                color: Theme.mint
                PhIcon {
                    anchors.centerIn: parent
                    size: 12
                    icon: "check"
                    color: Theme.dark ? Theme.controlInk : "#ffffff"
                }
            }
            LatencyBars {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.card.mark === "bars"
                grade: control.card.grade >= 0 ? control.card.grade : 0
                opacity: control.card.gradeAlpha || 0
            }
        }
    }
}
