// The thin bar at a scrolling view's edge that shows there is more to scroll to and where the view is.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.ScrollIndicator {
    id: bar

    padding: 2
    implicitWidth: 3 + leftPadding + rightPadding
    implicitHeight: 3 + topPadding + bottomPadding
    contentItem: Rectangle {
        implicitWidth: 3
        implicitHeight: 3
        radius: 1.5
        color: Theme.textFaint
        visible: bar.size < 1.0
        opacity: 0.7
    }
}
