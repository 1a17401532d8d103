// A popup opened from a control, in the kit's look: it lies wholly inside the window (under the
// control, else above it, else at the height the window holds, PopupFit), takes the keyboard while
// open, and closes on Escape and on a press outside it. A press on the control itself is left to the
// control, so that a control that toggles its popup closes it.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.Popup {
    id: popup

    /// The control it opens from.
    property Item anchorItem: parent
    /// How it lines up with the control: PopupFit.Start, PopupFit.Centre or PopupFit.End.
    property int alignment: PopupFit.Start
    property real gap: 4
    /// The size it asks for; it gets less where the window is smaller (its content then scrolls).
    property real wantedWidth: implicitWidth
    property real wantedHeight: implicitHeight

    function fit() {
        PopupFit.fit(popup, popup.anchorItem, Qt.size(popup.wantedWidth, popup.wantedHeight), popup.alignment, popup.gap)
    }

    focus: true
    margins: 8
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    onAboutToShow: popup.fit()
    onWantedHeightChanged: if (popup.visible) popup.fit()

    background: Rectangle {
        radius: Metrics.radiusMd
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairlineHi
    }
}
