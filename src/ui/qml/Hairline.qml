// The one-point separator drawn between rows of panels and pages; as wide as it is laid out.
import QtQuick
import Wren.Ui

Rectangle {
    implicitHeight: 1
    height: 1
    color: Theme.hairline
}
