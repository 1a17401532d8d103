// Where auto-connect goes: a menu button showing the current choice (the last used place, the
// fastest place, or one picked place) and a note on what happens when it can't be reached. On a
// narrow card the label breaks onto two lines instead of shortening. Rules: AutoConnectPlaceLook.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: row

    required property ModelAdapter adapter

    spacing: 6

    AutoConnectPlaceLook {
        id: look
        adapter: row.adapter
    }

    T.AbstractButton {
        id: button
        objectName: "auto_connect_to"
        readonly property real fixedWidth: 14 + 12 + 8 + 12 + 14 + 11
        // One line while both texts fit side by side, else two.
        readonly property bool oneLine: lead.implicitWidth + choice.implicitWidth + fixedWidth <= width

        width: row.width
        height: Math.max(44, (oneLine ? Math.max(lead.implicitHeight, choice.implicitHeight)
                                      : lead.implicitHeight + 2 + choice.implicitHeight + 16))
        hoverEnabled: true
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: Language.l("Connect to") + ", " + look.current
        onClicked: menu.open()
        Keys.onReturnPressed: menu.open()

        background: Rectangle {
            radius: Metrics.radiusMd
            color: Theme.surfaceHi
            FocusRing { target: button; baseRadius: Metrics.radiusMd }
        }
        contentItem: Item {
            Text {
                id: lead
                x: 14
                y: button.oneLine ? (parent.height - height) / 2 : 8
                width: button.oneLine ? implicitWidth : button.width - 14 - 8 - 11 - 14 - 12
                text: Language.l("Connect to")
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.textDim
                wrapMode: button.oneLine ? Text.NoWrap : Text.Wrap
            }
            Text {
                id: choice
                objectName: "autoConnectCurrent"
                x: button.oneLine ? button.width - 14 - 11 - 12 - width : 14
                y: button.oneLine ? (parent.height - height) / 2 : lead.y + lead.height + 2
                width: button.oneLine ? implicitWidth : lead.width
                text: look.current
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.text
                wrapMode: button.oneLine ? Text.NoWrap : Text.Wrap
            }
            PhIcon {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                size: 11
                icon: "caret"
                rotation: 90  // the caret points right; the menu opens below
                color: Theme.textFaint
            }
        }

        KitMenu {
            id: menu
            objectName: "autoConnectMenu"
            wantedWidth: Math.max(220, button.width)

            PlaceItem { text: Language.l("Last used place"); onTriggered: look.chooseLast() }
            PlaceItem { text: Language.l("Fastest place"); onTriggered: look.chooseFastest() }
            Text {
                width: menu.availableWidth
                leftPadding: 10
                topPadding: 8
                bottomPadding: 4
                text: Language.l("A place I pick")
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: Theme.textFaint
                Accessible.role: Accessible.Heading
            }
            Repeater {
                model: look.places
                PlaceItem {
                    required property var modelData
                    text: modelData.label
                    onTriggered: look.choosePlace(modelData.id)
                }
            }
        }
    }

    Text {
        width: row.width
        text: Language.l("If it can’t be reached, Wren connects to another place and tells you.")
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: Theme.textFaint
        wrapMode: Text.Wrap
    }

    component PlaceItem: KitMenuItem {
        width: menu.availableWidth
    }
}
