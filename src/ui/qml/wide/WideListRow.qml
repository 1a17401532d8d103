// A navigation row of the desktop pages: a 32-point icon tile, the title (13 semibold), a flexible
// space, the value on one line when there is one (12, secondary), and a chevron. At least 48 high;
// the row has no action of its own, so a caller that makes it a button gets its whole rectangle.
import QtQuick
import Wren.Ui

Item {
    id: row

    property string symbol
    property string title
    property string value: ""

    implicitWidth: tile.width + 12 + titleText.implicitWidth + 8 + (valueText.visible ? valueText.implicitWidth + 12 : 0) + 12 + chevron.width
    implicitHeight: Math.max(48, titleText.implicitHeight)

    WideIconTile {
        id: tile
        objectName: "rowTile"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        symbol: row.symbol
        size: 32
    }
    Text {
        id: titleText
        objectName: "rowTitle"
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width - x - 8 - chevron.width - 12)
        text: Language.l(row.title)
        textFormat: Text.PlainText
        font: WrenFont.semibold(13)
        color: Theme.text
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: valueText
        objectName: "rowValue"
        anchors.right: chevron.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, chevron.x - 12 - (titleText.x + titleText.width + 8)))
        visible: row.value.length > 0
        text: Language.l(row.value)
        textFormat: Text.PlainText
        font: WrenFont.regular(12)
        color: Theme.textDim
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignRight
    }
    PhIcon {
        id: chevron
        objectName: "rowChevron"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        size: 11
        icon: "caret"
        color: Theme.textFaint
    }
}
