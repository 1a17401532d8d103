// The gallery of the connect page and dashboard, in the current appearance.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren the connect page and dashboard"
    color: Theme.base
}
