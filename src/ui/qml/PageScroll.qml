// The outer frame of the full-window notice and gate pages: the page background under the whole
// window, and a vertical scroll over one column that is at least as tall as the page (so its spacers
// share the free height) and at most `columnWidth` wide, centred. Only a column taller than the page
// scrolls, bounces and shows its indicator.
import QtQuick
import QtQuick.Layouts
import Wren.Ui

Rectangle {
    id: page

    /// The column's widest, side insets included.
    property real columnWidth: 520
    property real sideInset: 20
    property real bottomInset: 0
    default property alias content: column.data
    /// Whether the column is taller than the page (then it scrolls).
    readonly property bool scrolls: flick.contentHeight > flick.height + 0.5
    readonly property alias flickable: flick
    readonly property alias column: column

    color: Theme.base

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + page.bottomInset)
        flickableDirection: Flickable.VerticalFlick
        interactive: page.scrolls
        boundsBehavior: page.scrolls ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            spacing: 0
            width: Math.min(page.columnWidth, flick.width) - 2 * page.sideInset
            x: (flick.width - width) / 2
            height: flick.contentHeight - page.bottomInset
        }
    }

    // The scroll indicator: always drawn while the page scrolls.
    Rectangle {
        visible: page.scrolls
        anchors.right: parent.right
        anchors.rightMargin: 2
        width: 4
        radius: 2
        color: Theme.textFaint
        opacity: 0.6
        y: flick.visibleArea.yPosition * flick.height
        height: Math.max(12, flick.visibleArea.heightRatio * flick.height)
    }
}
