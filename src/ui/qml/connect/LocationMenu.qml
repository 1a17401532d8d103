// The location field under the orb: the current location's flag, country and city with a chevron;
// a click opens the menu of the fastest location, the short list and the way to every location.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: field

    required property ConnectLook look

    objectName: "locationMenu"
    implicitWidth: 300
    implicitHeight: 44
    activeFocusOnTab: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: look.menuAccessible
    onClicked: menu.opened ? menu.close() : menu.open()

    contentItem: Row {
        spacing: 10
        leftPadding: 12
        FlagBadge {
            anchors.verticalCenter: parent.verticalCenter
            countryCode: field.look.menuCode
            size: 22
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: field.width - 22 - 10 - 12 - 12 - 10 - 18
            spacing: 1
            Text {
                width: parent.width
                text: field.look.menuTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: WrenFont.semibold(13)
                color: Theme.text
            }
            Text {
                width: parent.width
                visible: field.look.menuSubtitle !== ""
                text: field.look.menuSubtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: WrenFont.regular(11)
                color: Theme.textDim
            }
        }
        PhIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: "caret"
            rotation: 90
            size: 10
            color: Theme.textDim
        }
    }
    KitToolTip {
        objectName: "locationMenuTip"
        text: Language.l("Change location")
        shown: field.hovered && !menu.opened
    }

    background: Rectangle {
        radius: 8
        color: Qt.alpha(Theme.base, 0.6)
        border.width: 1
        border.color: Theme.hairline
        FocusRing { target: field; baseRadius: 8; anchors.fill: parent }
    }

    component MenuEntry: T.AbstractButton {
        id: entry
        property bool marked: false
        width: parent ? parent.width : 0
        height: 28
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        contentItem: Row {
            spacing: 6
            leftPadding: 10
            Item {
                width: 12; height: parent.height
                PhIcon { anchors.centerIn: parent; visible: entry.marked; icon: "check"; size: 11; color: Theme.mint }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                textFormat: Text.PlainText
                font: WrenFont.regular(13)
                color: entry.enabled ? Theme.text : Theme.textFaint
            }
        }
        background: Rectangle {
            radius: 6
            color: entry.hovered && entry.enabled ? Qt.alpha(Theme.mint, 0.12) : "transparent"
            FocusRing { target: entry; baseRadius: 4; anchors.margins: 1 }
        }
    }

    KitPopup {
        id: menu
        objectName: "locationMenuPopup"
        wantedWidth: field.width
        wantedHeight: Math.min(menuColumn.implicitHeight + 12, 360)
        padding: 6
        background: Rectangle { color: Theme.surface; radius: 10; border.color: Theme.hairline }
        contentItem: Flickable {
            objectName: "locationMenuRows"
            clip: true
            contentHeight: menuColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            T.ScrollIndicator.vertical: KitScrollIndicator {}
            Column {
                id: menuColumn
                width: menu.availableWidth
                MenuEntry {
                    visible: field.look.menuFastest
                    text: Language.l("Fastest location")
                    onClicked: { menu.close(); field.look.chooseFastest() }
                }
                Hairline { visible: field.look.menuFastest; width: parent.width }
                // The rows are made as the menu opens: a closed menu draws nothing.
                Repeater {
                    model: menu.visible ? field.look.menuItems : []
                    MenuEntry {
                        required property var modelData
                        text: modelData.text
                        marked: modelData.checked
                        enabled: modelData.enabled
                        onClicked: { menu.close(); field.look.choose(modelData.id) }
                    }
                }
                Hairline { width: parent.width }
                MenuEntry {
                    text: Language.l("All locations\u2026")
                    onClicked: { menu.close(); field.look.showAllLocations() }
                }
            }
        }
    }
}
