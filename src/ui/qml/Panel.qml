// A rounded, filled container for a group of content. With an `action` the whole panel, padding
// included, is one button (click, Space or Return); without one it is not interactive at all.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: panel

    /// Inset of the content on all four sides.
    property real contentInset: 16
    /// Called when the panel is activated; null for a panel that is not a button.
    property var run: null
    property color surface: Theme.surface
    default property alias content: column.data

    readonly property bool interactive: typeof run === "function"

    enabled: interactive
    activeFocusOnTab: interactive
    hoverEnabled: false
    padding: contentInset
    implicitWidth: column.implicitWidth + leftPadding + rightPadding
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    onClicked: {
        const handler = panel.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: clicked()

    Accessible.role: interactive ? Accessible.Button : Accessible.Grouping

    contentItem: Column {
        id: column
        spacing: 0
    }
    background: Rectangle {
        radius: Metrics.radiusLg
        color: panel.surface
        FocusRing { target: panel }
    }
}
