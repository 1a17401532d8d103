// The main window: a page host over the window's content (empty until the screens arrive).
import QtQuick
import Wren.Ui

Window {
    id: window

    width: 1000
    height: 680
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    title: Language.l("Wren")
    color: Theme.base

    PageHost {
        id: host
        anchors.fill: parent
    }
}
