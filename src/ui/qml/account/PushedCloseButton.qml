// The round close button laid over the top trailing corner of a pushed page: 48 points, the surface
// at 70 %, the cross in the text colour. It runs `run`.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: button

    property var run: null

    objectName: "closeButton"
    width: 48
    height: 48
    anchors.right: parent ? parent.right : undefined
    anchors.rightMargin: 16
    y: 8
    z: 10
    Accessible.role: Accessible.Button
    Accessible.name: Language.l("Close")
    onClicked: {
        const handler = button.run
        if (typeof handler === "function") handler()
    }
    Keys.onReturnPressed: clicked()

    contentItem: Item {
        PhIcon { anchors.centerIn: parent; icon: "close"; size: 17; color: Theme.text }
    }
    background: Rectangle {
        radius: 24
        color: Qt.alpha(Theme.surface, 0.7)
        FocusRing { target: button; baseRadius: 24 }
    }
}
