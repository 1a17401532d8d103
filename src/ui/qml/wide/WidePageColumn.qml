// The scrolling column every desktop page is built in: over the page background, a column
// WidePage.fit(offered width, maxWidth) wide, centred, with 8 points above the content and 32 below.
// The content is stacked leading-aligned with no spacing; it reads the column's width from
// `columnWidth`. Only a column taller than the page scrolls, bounces and shows its indicator.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    property real maxWidth: WidePage.column
    readonly property real columnWidth: WidePage.fit(width, maxWidth)
    default property alias content: stack.data
    readonly property alias flickable: flick
    readonly property bool scrolls: flick.contentHeight > flick.height + 0.5

    color: Theme.base

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.implicitHeight + 8 + 32
        flickableDirection: Flickable.VerticalFlick
        interactive: page.scrolls
        boundsBehavior: page.scrolls ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true

        Column {
            id: stack
            objectName: "widePageStack"
            y: 8
            x: (flick.width - width) / 2
            width: page.columnWidth
            spacing: 0
        }

        T.ScrollBar.vertical: T.ScrollBar {
            id: bar
            visible: page.scrolls
            policy: page.scrolls ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
            implicitWidth: 8
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: Theme.textFaint
                opacity: bar.active ? 0.6 : 0
            }
        }
    }
}
