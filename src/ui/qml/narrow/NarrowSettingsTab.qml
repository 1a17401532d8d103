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
                delegate: Column {
                    id: element
                    required property var modelData
                    readonly property string kind: element.modelData.kind
                    width: column.width

                    ListPageTitle {
                        visible: element.kind === "title"
                        width: element.width
                        text: element.kind === "title" ? element.modelData.text : ""
                    }
                    ListSection {
                        visible: element.kind === "heading"
                        width: element.width
                        title: element.kind === "heading" ? element.modelData.text : ""
                        first: element.modelData.first
                    }
                    ListRow {
                        visible: element.kind === "row"
                        width: element.width
                        objectName: element.modelData.ident
                        title: element.kind === "row" ? element.modelData.text : ""
                        iconName: element.modelData.icon
                        sub: element.modelData.value
                        verbatimSub: element.modelData.valueVerbatim
                        subTint: element.modelData.tone === "mint" ? Theme.mint
                               : element.modelData.tone === "amber" ? Theme.amber
                               : element.modelData.tone === "faint" ? Theme.textFaint : Theme.textDim
                        run: () => tab.look.open = element.modelData.page
                    }
                    ListDivider {
                        visible: element.kind === "divider"
                        width: element.width
                    }
                    Item {
                        visible: element.kind === "theme"
                        width: element.width
                        height: choice.implicitHeight + 2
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
                    Item {
                        visible: element.kind === "version"
                        width: element.width
                        height: version.implicitHeight + 60
                        Text {
                            id: version
                            y: 28
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: element.kind === "version" ? element.modelData.text : ""
                            textFormat: Text.PlainText
                            font: WrenFont.caption
                            color: Theme.textFaint
                        }
                    }
                }
            }
        }
    }

    NarrowSettingPage {
        anchors.fill: parent
        visible: tab.look.open >= 0
        look: tab.look
        adapter: tab.adapter
    }
}
