// The icon rail at the main window's leading edge: one item per section at the top and the account
// item at the bottom; the active item is tinted. The rail's buttons never take keyboard focus.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: rail

    required property ModelAdapter adapter

    objectName: "iconRail"
    implicitWidth: 84
    width: 84
    color: Theme.sidebar

    RailLook {
        id: look
        adapter: rail.adapter
    }

    component RailItem: T.AbstractButton {
        id: item
        required property var modelData
        readonly property bool active: modelData.active
        // The account item keeps the name the old account footer had.
        objectName: modelData.bottom ? "accountFooter" : "rail_" + modelData.symbol
        activeFocusOnTab: false
        width: 70
        implicitHeight: column.implicitHeight
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        Accessible.role: Accessible.Button
        Accessible.name: Language.l(modelData.label)
        Accessible.checkable: true
        Accessible.checked: active
        onClicked: look.click(modelData.tab)
        background: Rectangle {
            radius: 10
            color: item.active ? Qt.alpha(Theme.mint, 0.14) : "transparent"
        }
        contentItem: Column {
            id: column
            // As much room under the label as over the symbol.
            topPadding: 8
            bottomPadding: 8
            spacing: 4
            Item {
                width: item.width; height: 22
                PhIcon { anchors.centerIn: parent; icon: item.modelData.symbol; size: 15; color: item.active ? Theme.mint : Theme.textDim }
            }
            // A long label wraps between its words onto a second line at the same size; a word wider
            // than the rail takes the size at which it fits rather than a break inside it, down to
            // 85 % of the size (below that it would no longer read; each language's rail texts fit).
            FontMetrics {
                id: metrics
                font: item.active ? WrenFont.semibold(10.5) : WrenFont.medium(10.5)
            }
            Text {
                id: railLabel
                objectName: "railLabel"
                readonly property real widestWord: Math.max(0, ...text.split(" ").map(w => metrics.advanceWidth(w)))
                // The whole pixel size at which the widest word fits, in design points.
                readonly property real fitSize: Math.floor(metrics.font.pixelSize * width / widestWord)
                                                * 10.5 / metrics.font.pixelSize
                readonly property real size: widestWord > width ? Math.max(10.5 * 0.85, fitSize) : 10.5
                x: 4
                width: item.width - 8
                horizontalAlignment: Text.AlignHCenter
                text: Language.l(item.modelData.label)
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: item.active ? WrenFont.semibold(railLabel.size) : WrenFont.medium(railLabel.size)
                color: item.active ? Theme.mint : Theme.textDim
            }
        }
    }

    Column {
        y: 12
        width: parent.width
        spacing: 6
        Repeater {
            model: look.topItems
            RailItem {}
        }
    }
    // The account item, made directly (not by a Repeater) so that it sits in the window's object tree.
    Item {
        anchors { bottom: parent.bottom; bottomMargin: 10 }
        width: parent.width
        height: account.implicitHeight
        RailItem {
            id: account
            modelData: look.bottomItems.length > 0 ? look.bottomItems[0] : ({ tab: 0, symbol: "", label: "", active: false, bottom: true })
        }
    }
}
