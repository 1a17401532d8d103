// A thin divider that starts where row text starts (gutter plus text inset) and ends at the gutter.
import QtQuick
import Wren.Ui

Item {
    implicitHeight: 1
    height: 1
    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: Metrics.listGutter + Metrics.listTextInset
        anchors.rightMargin: Metrics.listGutter
        color: Theme.hairline
    }
}
