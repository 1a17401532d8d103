// One setting page of the narrow settings tab: its title, its cards of switch rows (or the
// split-tunnel editor, or the leaked-password check) and the close button in the top-trailing corner.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    required property NarrowSettingsLook look
    property ModelAdapter adapter: null

    objectName: "settingPage"
    color: Theme.base

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(640, page.width)
            spacing: 0

            PageTitle { width: column.width; text: page.look.pageTitle }

            Repeater {
                model: page.look.cards
                delegate: Column {
                    id: card
                    required property var modelData
                    required property int index
                    width: column.width
                    topPadding: card.index > 0 ? 10 : 0

                    Rectangle {
                        x: 16
                        width: card.width - 32
                        height: rows.implicitHeight
                        radius: Metrics.radiusLg
                        color: Theme.surface

                        Column {
                            id: rows
                            width: parent.width

                            Repeater {
                                model: card.modelData
                                delegate: Item {
                                    id: switchRow
                                    required property var modelData
                                    required property int index
                                    width: rows.width
                                    height: Math.max(40, label.implicitHeight) + 28

                                    Column {
                                        id: label
                                        x: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 32 - toggle.width - 12
                                        spacing: 3
                                        Text {
                                            width: label.width
                                            text: Language.l(switchRow.modelData.title)
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font: WrenFont.bodyMedium
                                            color: switchRow.modelData.enabled ? Theme.text : Theme.textFaint
                                        }
                                        Text {
                                            width: label.width
                                            text: Language.l(switchRow.modelData.subtitle)
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font: WrenFont.caption
                                            color: Theme.textDim
                                        }
                                    }
                                    SwitchToggle {
                                        id: toggle
                                        anchors.right: parent.right
                                        anchors.rightMargin: 16
                                        anchors.verticalCenter: parent.verticalCenter
                                        checked: switchRow.modelData.on
                                        enabled: switchRow.modelData.enabled
                                        Accessible.name: Language.l(switchRow.modelData.title)
                                        onToggled: on => page.look.setSwitch(card.index, switchRow.index, on)
                                    }
                                }
                            }
                            Item {
                                visible: card.index === 0 && page.look.placeRow
                                width: rows.width
                                height: visible ? place.implicitHeight + 12 : 0
                                Row {
                                    x: 16
                                    width: parent.width - 32
                                    spacing: 12
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: Language.l("Connect to")
                                        textFormat: Text.PlainText
                                        font: WrenFont.body
                                        color: Theme.text
                                    }
                                    AdaptivePicker {
                                        id: place
                                        options: page.look.placeOptions
                                        selected: page.look.place
                                        onChose: index => page.look.choosePlace(index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
            // Made afresh each time their page opens, so they start empty.
            Repeater {
                model: page.look.open === 5 ? 1 : 0
                delegate: NarrowSkipSites { width: column.width; adapter: page.adapter }
            }
            Repeater {
                model: page.look.open === 6 ? 1 : 0
                delegate: NarrowPasswordCheck { width: column.width; adapter: page.adapter }
            }
            Item { width: 1; height: 28 }
        }
    }

    T.AbstractButton {
        objectName: "settingPageClose"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 48
        height: 48
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Close")
        onClicked: page.look.close()
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 30
                height: 30
                radius: 15
                color: Theme.surfaceHi
                PhIcon { anchors.centerIn: parent; icon: "close"; size: 14; color: Theme.textDim }
            }
        }
    }
}
