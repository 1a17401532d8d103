// The dashboard's card look: content on the surface in a rounded rectangle of radius 14 with a
// hairline border inside it.
import QtQuick
import Wren.Ui

Rectangle {
    radius: 14
    color: Theme.surface
    border.width: 1
    border.color: Theme.hairline
}
