// The dashboard's short list of locations (the selected one first, then the fastest, at most four)
// and the link to every location.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

DashCard {
    id: card

    required property DashboardSideLook side

    objectName: "quickLocations"
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: card.width

        Repeater {
            model: card.side.rows
            Column {
                id: entry
                required property var modelData
                required property int index
                width: column.width
                Hairline { visible: entry.index > 0; width: parent.width }
                T.AbstractButton {
                    id: rowButton
                    objectName: "quick_" + entry.modelData.id
                    width: parent.width
                    height: 46
                    Accessible.role: Accessible.Button
                    Accessible.name: entry.modelData.help
                    onClicked: card.side.choose(entry.modelData.id)
                    KitToolTip {
                        objectName: "quickTip"
                        text: entry.modelData.help
                        shown: rowButton.hovered
                    }
                    background: Rectangle {
                        color: entry.modelData.selected ? Qt.alpha(Theme.mint, 0.08) : "transparent"
                        FocusRing { target: rowButton; anchors.fill: parent }
                    }
                    contentItem: Item {
                        WideRoundFlag {
                            id: flag
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            code: entry.modelData.code
                            size: 26
                        }
                        Column {
                            x: flag.x + flag.width + 10
                            width: parent.width - x - 60
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Text {
                                width: parent.width
                                text: entry.modelData.country
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: WrenFont.semibold(13)
                                color: Theme.text
                            }
                            Text {
                                width: parent.width
                                text: entry.modelData.city
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font: WrenFont.regular(11)
                                color: Theme.textDim
                            }
                        }
                        Row {
                            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                            spacing: 8
                            LatencyBars {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: entry.modelData.grade >= 0
                                grade: Math.max(0, entry.modelData.grade)
                                opacity: entry.modelData.alpha
                            }
                            PhIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: entry.modelData.selected
                                icon: "check"
                                size: 11
                                color: Theme.mint
                                Accessible.name: Language.l("Selected")
                            }
                        }
                    }
                }
            }
        }
        Hairline { width: parent.width }
        T.AbstractButton {
            id: all
            objectName: "allLocations"
            width: parent.width
            height: 38
            Accessible.role: Accessible.Link
            Accessible.name: Language.l("All locations")
            onClicked: card.side.showAllLocations()
            KitToolTip {
                text: Language.l("Locations (Ctrl+2)")
                shown: all.hovered
            }
            background: FocusRing { target: all }
            contentItem: Row {
                leftPadding: 14
                spacing: 3
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Language.l("All locations")
                    textFormat: Text.PlainText
                    font: WrenFont.semibold(12)
                    color: Theme.mint
                }
                PhIcon { anchors.verticalCenter: parent.verticalCenter; icon: "caret"; size: 10; color: Theme.mint }
            }
        }
    }
}
