// The narrow settings tab: every setting with its value line, the theme choice and the version line;
// a row opens its setting page over the list.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Rectangle {
    id: tab

    property ModelAdapter adapter: null
    readonly property NarrowSettingsLook look: NarrowSettingsLook {
        adapter: tab.adapter
    }

    objectName: "protect_page"
    color: Theme.base
    implicitWidth: 390
    implicitHeight: 844

    Flickable {
        anchors.fill: parent
        visible: tab.look.open < 0
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(Metrics.pageWidth(tab.width), tab.width)
            x: (tab.width - width) / 2

            Repeater {
                model: tab.look.items
                delegate: Loader {
                    id: element
                    required property var modelData
                    width: column.width
                    sourceComponent: element.modelData.kind === "title" ? titleItem
                                   : element.modelData.kind === "heading" ? headingItem
                                   : element.modelData.kind === "row" ? rowItem
                                   : element.modelData.kind === "divider" ? dividerItem
                                   : element.modelData.kind === "theme" ? themeItem
                                   : versionItem

                    Component {
                        id: titleItem
                        ListPageTitle { text: element.modelData.text }
                    }
                    Component {
                        id: headingItem
                        ListSection { title: element.modelData.text; first: element.modelData.first }
                    }
                    Component {
                        id: rowItem
                        ListRow {
                            objectName: element.modelData.ident
                            title: element.modelData.text
                            iconName: element.modelData.icon
                            sub: element.modelData.value
                            verbatimSub: element.modelData.valueVerbatim
                            subTint: element.modelData.tone === "mint" ? Theme.mint
                                   : element.modelData.tone === "amber" ? Theme.amber
                                   : element.modelData.tone === "faint" ? Theme.textFaint : Theme.textDim
                            run: () => tab.look.open = element.modelData.page
                        }
                    }
                    Component {
                        id: dividerItem
                        ListDivider {}
                    }
                    Component {
                        id: themeItem
                        Item {
                            implicitHeight: choice.implicitHeight + 2
                            SlidingChoice {
                                id: choice
                                objectName: "theme"
                                x: 16
                                y: 2
                                width: parent.width - 32
                                options: ["Auto", "Dark", "Light"]
                                selected: tab.look.theme
                                onChose: index => tab.look.chooseTheme(index)
                            }
                        }
                    }
                    Component {
                        id: versionItem
                        Item {
                            implicitHeight: version.implicitHeight + 60
                            Text {
                                id: version
                                y: 28
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: element.modelData.text
                                textFormat: Text.PlainText
                                font: WrenFont.caption
                                color: Theme.textFaint
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: tab.look.open >= 0
        sourceComponent: NarrowSettingPage { look: tab.look; adapter: tab.adapter }
    }
}
