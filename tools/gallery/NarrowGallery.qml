// The gallery of the narrow-layout screens, in the current appearance.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren the narrow-layout screens"
    color: Theme.base
}
