// The toolbar's theme menu: its label shows the current choice's symbol; the menu lists Auto, Light
// and Dark with a check on the current one, and choosing one sets the stored appearance.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Wren.Ui

AbstractButton {
    id: button

    /// The choices in menu order, with their (looked-up) labels.
    readonly property var choices: [
        { choice: "system", label: Language.l("Auto") },
        { choice: "light", label: Language.l("Light") },
        { choice: "dark", label: Language.l("Dark") }
    ]

    implicitWidth: 32
    implicitHeight: 32
    onClicked: menu.open()
    Keys.onReturnPressed: menu.open()

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: Language.l("Theme")
    ToolTip.visible: hovered
    ToolTip.text: Language.l("Theme")
    ToolTip.delay: 600

    contentItem: ThemeSymbol {
        choice: Appearance.choice
        color: Theme.text
        size: 16
    }
    background: Rectangle {
        radius: 8
        color: button.down ? Theme.surfaceHi : "transparent"
        FocusRing { target: button }
    }

    Menu {
        id: menu
        y: button.height
        title: Language.l("Theme")
        Repeater {
            model: button.choices
            MenuItem {
                required property var modelData
                text: modelData.label
                checkable: true
                checked: Appearance.choice === modelData.choice
                onTriggered: Appearance.choice = modelData.choice
            }
        }
    }
}
