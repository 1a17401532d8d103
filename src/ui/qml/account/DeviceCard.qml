// One device of the devices page: the platform's icon, the name and the "added" line, and at the
// trailing end this computer's mark or the Remove button. The card's border turns rose while its
// Remove is armed. The label and the action sit on one line while both fit at their natural width
// (at least 32 points apart), else the action goes under the label.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: card

    /// One row of DevicesLook.rows.
    property var row: ({})
    property bool busy: false
    property var remove: null

    readonly property real labelWidth: 32 + 14 + Math.max(titleText.implicitWidth, detailText.implicitWidth)
    readonly property bool oneLine: labelWidth + 32 + action.implicitWidth <= width - 32
    readonly property bool current: card.row.current === true

    implicitHeight: oneLine ? Math.max(labelBlock.height, action.implicitHeight) + 16
                            : labelBlock.height + 4 + action.implicitHeight + 16
    radius: Metrics.radiusLg
    color: Theme.surface
    border.width: 1
    border.color: card.row.armed ? Theme.rose : Theme.hairline

    Item {
        id: labelBlock
        x: 16
        y: 8
        width: card.oneLine ? card.labelWidth : card.width - 32
        height: Math.max(32, lines.implicitHeight) + 16
        RowIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            icon: card.row.icon ?? "laptop"
        }
        Column {
            id: lines
            anchors.left: icon.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                id: titleText
                objectName: "deviceTitle"
                width: parent.width
                // A label the service keeps is the user's own text: it is shown as it is.
                text: card.row.titleVerbatim ? card.row.title ?? "" : Language.l(card.row.title ?? "")
                textFormat: Text.PlainText
                font: WrenFont.bodyMedium
                color: Theme.text
                elide: Text.ElideRight
            }
            Text {
                id: detailText
                objectName: "deviceDetail"
                width: parent.width
                text: Language.l("%1, added %2").arg(card.row.platform ?? "").arg(card.row.date ?? "")
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: Theme.textFaint
                elide: Text.ElideRight
            }
        }
    }

    T.AbstractButton {
        id: action
        objectName: card.current ? "thisDevice" : "removeDevice"
        x: card.oneLine ? card.width - 16 - width : 16
        y: card.oneLine ? (card.height - height) / 2 : labelBlock.y + labelBlock.height + 4
        enabled: !card.current && !card.busy
        implicitWidth: actionText.implicitWidth + 8
        implicitHeight: card.current ? actionText.implicitHeight : 48
        width: implicitWidth
        height: implicitHeight
        Accessible.role: card.current ? Accessible.StaticText : Accessible.Button
        Accessible.name: actionText.text
        onClicked: {
            const handler = card.remove
            if (typeof handler === "function") handler(card.row.id)
        }
        Keys.onReturnPressed: clicked()
        contentItem: Text {
            id: actionText
            text: Language.l(card.row.actionText ?? "")
            textFormat: Text.PlainText
            font: card.current ? WrenFont.label : WrenFont.semibold(14)
            color: card.current ? Theme.textDim : (card.busy ? Theme.textFaint : Theme.rose)
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
        }
        background: FocusRing { target: action }
    }
}
