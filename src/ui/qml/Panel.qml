// A rounded, filled container for a group of content. With a `run` the whole panel, padding
// included, is one button (click, Space or Return); without one the panel itself takes no click or
// focus, while controls inside it work either way.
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

    // Only the container's own click, focus and role follow `interactive`: the controls inside stay
    // live either way. Without an action the container takes no pointer events at all (its mask holds
    // no point), so a press reaches whatever lies under it and the controls inside it.
    activeFocusOnTab: interactive
    containmentMask: interactive ? null : noHit
    hoverEnabled: false
    padding: contentInset
    implicitWidth: column.implicitWidth + leftPadding + rightPadding
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    onClicked: {
        const handler = panel.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: if (interactive) clicked()

    readonly property QtObject noHit: QtObject {
        function contains(point: point): bool { return false }
    }

    Accessible.role: interactive ? Accessible.Button : Accessible.Grouping

    contentItem: Column {
        id: column
        spacing: 0
    }
    background: Rectangle {
        radius: Metrics.radiusLg
        color: panel.surface
        FocusRing { target: panel; fill: panel.surface; baseRadius: Metrics.radiusLg }
    }
}
