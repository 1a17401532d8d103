// The toolbar's theme menu: its label shows the current choice's symbol; the menu lists Auto, Light
// and Dark, each with its symbol, and a check on the current one; choosing one sets the stored
// appearance. Drawn with the kit's tokens and fonts, so it follows the appearance like every page.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: button

    /// The choices in menu order, with their (looked-up) labels.
    readonly property var choices: [
        { choice: "system", label: Language.l("Auto") },
        { choice: "light", label: Language.l("Light") },
        { choice: "dark", label: Language.l("Dark") }
    ]
    /// Whether the menu shows.
    readonly property bool open: menu.visible

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()
    Keys.onEnterPressed: menu.open()

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: Language.l("Theme")

    contentItem: Item {
        ThemeSymbol {
            anchors.centerIn: parent
            choice: Appearance.choice
            color: Theme.text
            size: 16
        }
    }
    background: Rectangle {
        radius: 8
        color: button.down || button.hovered ? Qt.alpha(Theme.text, 0.08) : "transparent"
        FocusRing { target: button; baseRadius: 8 }
    }

    // The help text, in the kit's look.
    KitToolTip {
        objectName: "themeTip"
        text: Language.l("Theme")
        shown: button.hovered && !menu.visible
    }

    KitMenu {
        id: menu
        objectName: "themeMenu"
        wantedWidth: 180
        title: Language.l("Theme")

        Repeater {
            model: button.choices
            T.MenuItem {
                id: item
                required property var modelData
                objectName: "themeChoice-" + modelData.choice
                width: menu.availableWidth
                implicitHeight: 32
                leftPadding: 10
                rightPadding: 10
                text: modelData.label
                checkable: true
                checked: Appearance.choice === modelData.choice
                onTriggered: Appearance.choice = modelData.choice
                Accessible.role: Accessible.MenuItem
                Accessible.name: text

                contentItem: Row {
                    spacing: 10
                    ThemeSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        choice: item.modelData.choice
                        color: Theme.text
                        size: 16
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: item.availableWidth - 16 - 10 - 10 - 14
                        text: item.text
                        textFormat: Text.PlainText
                        font: WrenFont.body
                        color: Theme.text
                        elide: Text.ElideRight
                    }
                    PhIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: item.checked
                        icon: "check"
                        size: 14
                        color: Theme.mint
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: item.highlighted || item.down ? Qt.alpha(Theme.text, 0.08) : "transparent"
                }
            }
        }
    }
}
