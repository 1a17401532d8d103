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
    T.ToolTip {
        objectName: "themeTip"
        parent: button
        visible: button.hovered && !menu.visible
        delay: 600
        y: button.height + 4
        padding: 6
        contentItem: Text {
            text: Language.l("Theme")
            textFormat: Text.PlainText
            font: WrenFont.label
            color: Theme.text
        }
        background: Rectangle {
            radius: 6
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairlineHi
        }
    }

    T.Menu {
        id: menu
        objectName: "themeMenu"
        y: button.height + 4
        padding: 4
        implicitWidth: 180
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        title: Language.l("Theme")

        contentItem: ListView {
            implicitHeight: contentHeight
            model: menu.contentModel
            interactive: false
            currentIndex: menu.currentIndex
        }
        background: Rectangle {
            radius: Metrics.radiusMd
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairlineHi
        }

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
