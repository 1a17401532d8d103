// The main window's wide navigation column: the brand, one row per section, and the account footer
// at the bottom. The snapshot tool's pictures show it in place of the icon rail; it starts below the
// window buttons drawn over the window's top leading corner.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: sidebar

    required property ModelAdapter adapter

    objectName: "sidebar"
    implicitWidth: 240
    width: 240
    color: Theme.sidebar

    SidebarLook {
        id: look
        adapter: sidebar.adapter
    }
    ShellLook {
        id: account
        adapter: sidebar.adapter
    }

    component SectionRow: T.AbstractButton {
        id: row
        required property var modelData
        readonly property bool selected: modelData.selected
        objectName: "sidebar_" + modelData.symbol
        activeFocusOnTab: false
        width: sidebar.width
        implicitHeight: Math.max(36, label.implicitHeight)
        Accessible.role: Accessible.Button
        Accessible.name: modelData.title
        Accessible.checkable: true
        Accessible.checked: selected
        onClicked: look.select(modelData.tab)
        background: Rectangle {
            x: 8
            width: row.width - 16
            height: row.height
            radius: 9
            color: row.selected ? Qt.alpha(Theme.text, 0.08) : "transparent"
        }
        contentItem: Row {
            id: label
            leftPadding: 16
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 26; height: 26; radius: 7
                color: row.selected ? Theme.mint : Qt.alpha(Theme.text, 0.07)
                PhIcon {
                    anchors.centerIn: parent
                    icon: row.modelData.symbol
                    size: 13
                    color: row.selected ? Theme.controlInk : Theme.textDim
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l(row.modelData.title)
                textFormat: Text.PlainText
                font: row.selected ? WrenFont.semibold(14) : WrenFont.medium(14)
                color: Theme.text
            }
        }
    }

    Column {
        id: list
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 52 }

        BrandLockup {
            x: 20
            markSize: 22
            textSize: 19
        }
        Item { width: 1; height: 10 }
        Repeater {
            model: look.rows
            SectionRow {}
        }
    }

    // The account footer: a hairline inset at both ends, then the account's button.
    Item {
        id: footerArea
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 8 + footer.height + 12

        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16 }
            height: 1
            color: Theme.hairline
        }
        T.AbstractButton {
            id: footer
            objectName: "sidebarFooter"
            activeFocusOnTab: false
            hoverEnabled: true
            x: 10
            y: 8
            width: parent.width - 20
            implicitHeight: 28 + 12
            Accessible.role: Accessible.Button
            Accessible.name: look.footerText
            Accessible.checkable: look.footerActive
            Accessible.checked: look.footerActive
            onClicked: account.account()
            KitToolTip {
                text: Language.l(look.footerTip)
                shown: footer.hovered
            }
            background: Rectangle {
                radius: 8
                color: Qt.alpha(Theme.text, look.fill(look.footerActive, footer.hovered))
            }
            contentItem: Row {
                leftPadding: 8
                spacing: 10
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28; height: 28
                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        visible: look.signedIn
                        color: Qt.alpha(Theme.text, 0.1)
                        Text {
                            anchors.centerIn: parent
                            text: account.accountInitial
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(12)
                            color: Theme.text
                        }
                    }
                    PhIcon {
                        anchors.centerIn: parent
                        visible: !look.signedIn
                        icon: "user"
                        size: 18
                        color: Theme.textDim
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: footer.width - 8 - 28 - 10 - 8
                    text: look.footerText
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: WrenFont.medium(look.signedIn ? 12 : 13)
                    color: Theme.text
                }
            }
        }
    }
}
