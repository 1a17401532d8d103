// A settings-style row: a 32-point icon column, the title and an optional subtitle, and a trailing
// slot. With a `run` the row is a button (chevron, press highlight, keyboard); without one the row
// itself is plain content, while controls in its slots work either way. Texts are looked up unless `verbatim` (both) or `verbatimSub` (the subtitle only).
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: row

    property string title
    /// The icon's name, drawn in the icon column when no `leading` is given.
    property string iconName
    property string sub
    property color subTint: Theme.textFaint
    property color titleTint: Theme.text
    property bool semibold: false
    property bool verbatim: false
    property bool verbatimSub: false
    /// Run on click; null for a row that is not a button.
    property var run: null
    /// Replaces the icon in the icon column.
    property Component leading: null
    /// Replaces the chevron at the trailing end.
    property Component trailing: null

    readonly property bool interactive: typeof run === "function"

    // Only the container's own click, focus and role follow `interactive`: the controls inside stay
    // live either way. Without an action the container takes no pointer events at all (its mask holds
    // no point), so a press reaches whatever lies under it and the controls inside it.
    activeFocusOnTab: interactive
    containmentMask: interactive ? null : noHit
    hoverEnabled: false
    leftPadding: Metrics.listGutter
    rightPadding: Metrics.listGutter
    topPadding: 10
    bottomPadding: 10
    implicitHeight: Math.max(Metrics.listRowHeight, textColumn.implicitHeight + topPadding + bottomPadding)
    implicitWidth: 320
    onClicked: {
        const handler = row.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: if (interactive) clicked()

    readonly property QtObject noHit: QtObject {
        function contains(point: point): bool { return false }
    }

    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: sub.length > 0 ? titleText.text + ", " + subText.text : titleText.text

    contentItem: Row {
        spacing: 0

        Item {
            id: iconColumn
            width: Metrics.listIconColumn
            height: Metrics.listIconColumn
            anchors.verticalCenter: parent.verticalCenter
            Loader {
                anchors.centerIn: parent
                sourceComponent: row.leading
            }
            PhIcon {
                anchors.centerIn: parent
                visible: row.leading === null && row.iconName.length > 0
                icon: row.iconName
                size: 24
                color: Theme.textDim
            }
        }
        Item { width: Metrics.listIconGap; height: 1 }
        Column {
            id: textColumn
            width: parent.width - Metrics.listIconColumn - Metrics.listIconGap - 12 - trailingSlot.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                id: titleText
                width: parent.width
                text: row.verbatim ? row.title : Language.l(row.title)
                textFormat: Text.PlainText
                font: row.semibold ? WrenFont.semibold(16) : WrenFont.body
                color: row.titleTint
                wrapMode: Text.Wrap
            }
            Text {
                id: subText
                width: parent.width
                visible: row.sub.length > 0
                text: (row.verbatim || row.verbatimSub) ? row.sub : Language.l(row.sub)
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: row.subTint
                wrapMode: Text.Wrap
            }
        }
        Item { width: 12; height: 1 }
        Item {
            id: trailingSlot
            width: row.trailing !== null ? trailingLoader.implicitWidth : (row.interactive ? 16 : 0)
            height: Math.max(trailingLoader.implicitHeight, 16)
            anchors.verticalCenter: parent.verticalCenter
            Loader {
                id: trailingLoader
                anchors.centerIn: parent
                sourceComponent: row.trailing
            }
            ListChevron {
                anchors.centerIn: parent
                visible: row.trailing === null && row.interactive
            }
        }
    }

    // The press highlight covers the whole row; there is no other pressed change.
    background: Rectangle {
        color: row.interactive && row.down ? Theme.surface : "transparent"
        FocusRing { target: row; anchors.margins: 1 }
    }
}
