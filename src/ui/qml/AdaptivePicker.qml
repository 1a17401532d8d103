// A picker that is a segmented choice (SlidingChoice) at the standard text sizes and a menu at the
// accessibility sizes (WrenFont.accessibilitySize), where segments no longer hold their labels. The
// caller owns the selection: a pick emits `chose(index)` and the caller sets `selected`. Options are
// English texts, looked up.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Wren.Ui

FocusScope {
    id: picker

    property var options: []
    property int selected: 0
    signal chose(int index)

    /// Whether it shows as a menu now.
    readonly property bool asMenu: WrenFont.accessibilitySize

    implicitWidth: asMenu ? menuButton.implicitWidth : 320
    implicitHeight: asMenu ? menuButton.implicitHeight : 48

    SlidingChoice {
        objectName: "segments"
        visible: !picker.asMenu
        width: picker.width
        focus: !picker.asMenu
        options: picker.options
        selected: picker.selected
        onChose: index => picker.chose(index)
    }

    T.AbstractButton {
        id: menuButton
        objectName: "menuButton"
        visible: picker.asMenu
        focus: picker.asMenu
        width: picker.width
        horizontalPadding: 12
        verticalPadding: 8
        implicitWidth: Math.max(160, current.implicitWidth + 30 + leftPadding + rightPadding)
        implicitHeight: Math.max(48, current.implicitHeight + topPadding + bottomPadding)
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: current.text
        onClicked: menu.open()
        Keys.onReturnPressed: menu.open()

        contentItem: Item {
            Text {
                id: current
                anchors.left: parent.left
                anchors.right: chevron.left
                anchors.verticalCenter: parent.verticalCenter
                text: picker.selected >= 0 && picker.selected < picker.options.length
                      ? Language.l(String(picker.options[picker.selected])) : ""
                textFormat: Text.PlainText
                font: WrenFont.bodyMedium
                color: Theme.text
                wrapMode: Text.Wrap
            }
            PhIcon {
                id: chevron
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "caret"
                size: 14
                color: Theme.textDim
            }
        }
        background: Rectangle {
            radius: Metrics.radiusMd
            color: Theme.surfaceHi
            FocusRing { target: menuButton; fill: Theme.surfaceHi }
        }

        KitMenu {
            id: menu
            objectName: "pickerMenu"
            wantedWidth: menuButton.width
            Repeater {
                model: picker.options
                T.MenuItem {
                    id: item
                    required property int index
                    required property var modelData
                    width: menu.availableWidth
                    padding: 10
                    // Templates give a row no size of its own: as tall as its wrapped label.
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
                    text: Language.l(String(modelData))
                    onTriggered: picker.chose(index)
                    contentItem: Row {
                        spacing: 8
                        Text {
                            width: item.availableWidth - 22
                            anchors.verticalCenter: parent.verticalCenter
                            text: item.text
                            textFormat: Text.PlainText
                            font: WrenFont.body
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        PhIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: item.index === picker.selected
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
}
