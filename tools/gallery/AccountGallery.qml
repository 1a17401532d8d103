// The gallery of the account and devices pages, in the current appearance.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren the account and devices pages"
    color: Theme.base
}
