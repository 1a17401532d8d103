// A menu opened from a control, in the kit's look: placed like KitPopup (wholly inside the window),
// its rows scroll where the window is too short for all of them, and it closes on Escape and on a
// press outside it. Rows are MenuItems (KitMenuItem) and plain items such as headings.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.Menu {
    id: menu

    /// The control it opens from.
    property Item anchorItem: parent
    /// How it lines up with the control: PopupFit.Start, PopupFit.Centre or PopupFit.End.
    property int alignment: PopupFit.Start
    property real gap: 4
    property real wantedWidth: implicitWidth
    property real wantedHeight: implicitHeight

    function fit() {
        PopupFit.fit(menu, menu.anchorItem, Qt.size(menu.wantedWidth, menu.wantedHeight), menu.alignment, menu.gap)
    }

    padding: 4
    margins: 8
    implicitWidth: 200
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    onAboutToShow: menu.fit()
    // Rows made as it opens (a wrapped label's height) can still change what it needs.
    onWantedHeightChanged: if (menu.visible) menu.fit()

    contentItem: ListView {
        objectName: "menuRows"
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: menu.currentIndex
        T.ScrollIndicator.vertical: KitScrollIndicator {}
    }
    background: Rectangle {
        radius: Metrics.radiusMd
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairlineHi
    }
}
