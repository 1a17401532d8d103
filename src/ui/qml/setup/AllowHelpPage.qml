// The longer instructions behind "Can’t find it?": the steps through the system's authentication
// window, the button that brings it up, and a mail link to support. "Back" (or Escape) returns to the
// allow page.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wren.Ui

FocusScope {
    id: help

    required property SetupState setup
    /// The support address of the build; the mail link is left out when it makes no link.
    property string supportAddress: ""
    /// Announced with the mail link; whoever holds the desktop actions opens it.
    signal linkOpened(string url)

    readonly property SetupPageLook look: SetupPageLook { setup: help.setup; page: "allow" }
    readonly property string mailLink: help.look.supportMailLink(help.supportAddress)

    focus: true
    Keys.onEscapePressed: help.setup.showHelp = false
    Keys.onReturnPressed: help.setup.openSystemSettings()
    Keys.onEnterPressed: help.setup.openSystemSettings()

    T.AbstractButton {
        id: back
        objectName: "back"
        x: 72
        y: 8 + (40 - height) / 2
        height: 32
        leftPadding: 16
        rightPadding: 16
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Back")
        onClicked: help.setup.showHelp = false
        contentItem: Row {
            spacing: 4
            PhIcon { icon: "caret"; size: 12; color: Theme.textDim; rotation: 180; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l("Back")
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.textDim
            }
        }
        background: FocusRing { target: back }
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 48
        width: Math.min(460, help.width - 64)
        height: help.height - 48 - 56
        spacing: 0

        Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16
            Text {
                objectName: "helpTitle"
                Layout.fillWidth: true
                text: Language.l("Find the password prompt")
                textFormat: Text.PlainText
                font: WrenFont.tracked(WrenFont.bold(26), -0.4)
                color: Theme.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: help.look.guideSteps
                delegate: StepLabel {
                    required property string modelData
                    required property int index
                    objectName: "guideStep" + index
                    number: index + 1
                    text: modelData
                    font: WrenFont.regular(14)
                    textWidth: Math.min(460, help.width - 64) - 24
                }
            }
            Text {
                Layout.fillWidth: true
                text: Language.l("Wren VPN moves on by itself as soon as the VPN service is installed.")
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.textDim
                wrapMode: Text.Wrap
            }
        }
        SolidButton {
            objectName: "openSettings"
            Layout.alignment: Qt.AlignHCenter // qmllint disable
            Layout.preferredWidth: 280
            Layout.topMargin: 24
            text: Language.l("Show the password prompt")
            onClicked: help.setup.openSystemSettings()
        }
        Row {
            visible: help.mailLink !== ""
            Layout.alignment: Qt.AlignHCenter // qmllint disable
            Layout.topMargin: 16
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l("Still stuck?")
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.textDim
            }
            T.AbstractButton {
                id: mail
                objectName: "mail"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: mailText.implicitWidth
                implicitHeight: mailText.implicitHeight
                Accessible.role: Accessible.Link
                Accessible.name: help.supportAddress
                onClicked: if (help.mailLink !== "") help.linkOpened(help.mailLink)
                contentItem: Text {
                    id: mailText
                    text: help.supportAddress
                    textFormat: Text.PlainText
                    font.family: WrenFont.label.family
                    font.pointSize: WrenFont.label.pointSize
                    font.underline: true
                    color: Theme.text
                }
                background: FocusRing { target: mail }
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }
    }
}
