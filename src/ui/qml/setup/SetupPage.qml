// One set-up page ("move", "allow", "configuration", "ready") in the set-up frame, its fields and
// buttons from the page's rules over the set-up state.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

SetupFrame {
    id: setupPage

    required property SetupState setup
    property string page: "move"
    /// The allow page as the overlay's short confirmation.
    property bool allowed: false
    /// A fixed phase for the pictures (the gallery); negative for none.
    property real artPhase: -1

    readonly property SetupPageLook look: SetupPageLook {
        setup: setupPage.setup
        page: setupPage.page
        allowed: setupPage.allowed
    }

    title: look.title
    message: look.message
    status: look.status
    statusText: look.statusText
    reserveStatus: look.reserveStatus
    action: look.action
    busy: look.busy
    run: () => setupPage.look.run()
    later: look.hasLater ? () => setupPage.look.later() : null

    hasAccessory: look.accessory !== ""

    // Every picture and extra view is made once; the page's rules pick the one shown (a hidden
    // picture's clock stands still). Each draws at the size the frame gives.
    art: Item {
        implicitWidth: shownArt.implicitWidth
        implicitHeight: shownArt.implicitHeight
        readonly property Item shownArt: {
            switch (setupPage.look.art) {
            case "settings":
            case "settingsFinished": return settingsArt
            case "configuration": return configArt
            case "ready": return readyArt
            default: return moveArt
            }
        }
        MoveArt { id: moveArt; anchors.fill: parent; visible: setupPage.look.art === "move"; phase: setupPage.artPhase }
        SettingsArt {
            id: settingsArt
            anchors.fill: parent
            visible: setupPage.look.art === "settings" || setupPage.look.art === "settingsFinished"
            finished: setupPage.look.art === "settingsFinished"
            guide: setupPage.setup.guide
            hasTouchID: setupPage.setup.hasTouchID
            phase: setupPage.artPhase
        }
        ConfigArt { id: configArt; anchors.fill: parent; visible: setupPage.look.art === "configuration"; hasTouchID: setupPage.setup.hasTouchID; phase: setupPage.artPhase }
        ReadyArt { id: readyArt; anchors.fill: parent; visible: setupPage.look.art === "ready" }
    }
    accessory: Item {
        width: parent ? parent.width : implicitWidth
        implicitWidth: shownAccessory ? shownAccessory.implicitWidth : 0
        implicitHeight: shownAccessory ? shownAccessory.implicitHeight : 0
        readonly property Item shownAccessory: {
            switch (setupPage.look.accessory) {
            case "firstLaunchNote": return firstLaunchNote
            case "steps":
            case "stepsAndHelp": return steps
            case "openAtLogin": return box
            default: return null
            }
        }
        FirstLaunchNote {
            id: firstLaunchNote
            visible: setupPage.look.accessory === "firstLaunchNote"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(420, parent ? parent.width : 420)
        }
        Column {
            id: steps
            anchors.horizontalCenter: parent.horizontalCenter
            visible: setupPage.look.accessory === "steps" || setupPage.look.accessory === "stepsAndHelp"
            spacing: 8
            Row {
                objectName: "shortSteps"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                Repeater {
                    model: setupPage.look.shortSteps
                    delegate: StepLabel {
                        required property string modelData
                        required property int index
                        number: index + 1
                        text: modelData
                    }
                }
            }
            T.AbstractButton {
                id: help
                objectName: "cantFindIt"
                visible: setupPage.look.accessory === "stepsAndHelp"
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: helpText.implicitWidth
                implicitHeight: helpText.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: helpText.text
                onClicked: setupPage.setup.openHelp()
                contentItem: Text {
                    id: helpText
                    text: Language.l("Can\u2019t find it?")
                    textFormat: Text.PlainText
                    font.family: WrenFont.label.family
                    font.pointSize: WrenFont.label.pointSize
                    font.weight: WrenFont.label.weight
                    font.underline: true
                    color: Theme.textDim
                }
                background: FocusRing { target: help }
            }
        }
        T.CheckBox {
            id: box
            objectName: "openAtLogin"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: setupPage.look.accessory === "openAtLogin"
            checked: setupPage.setup.openAtLogin
            onToggled: setupPage.setup.openAtLogin = checked
            text: Language.l("Open Wren VPN at login")
            spacing: 8
            implicitWidth: indicator.width + spacing + boxText.implicitWidth
            implicitHeight: Math.max(18, boxText.implicitHeight)
            Accessible.role: Accessible.CheckBox
            Accessible.name: text
            indicator: Rectangle {
                width: 16; height: 16; radius: 4
                y: (box.height - height) / 2
                color: box.checked ? Theme.mint : "transparent"
                border.width: box.checked ? 0 : 1
                border.color: Theme.hairlineHi
                PhIcon { anchors.centerIn: parent; visible: box.checked; icon: "check"; size: 12; color: Theme.dark ? Theme.controlInk : "#ffffff" }
            }
            contentItem: Text {
                id: boxText
                leftPadding: box.indicator.width + box.spacing
                text: box.text
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.text
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
