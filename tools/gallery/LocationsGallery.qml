// The gallery of the locations, protection and split-tunnel pages, in the current appearance.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren the locations, protection and split-tunnel pages"
    color: Theme.base
}
