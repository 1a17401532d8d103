// The symbol of a theme choice: a half-filled circle (Auto), a sun (Light) or a moon (Dark).
pragma ComponentBehavior: Bound

import QtQuick
import Wren.Ui

Item {
    id: symbol

    /// "system", "light" or "dark".
    property string choice: "system"
    property color color: Theme.text
    property real size: 16

    readonly property string name: Appearance.symbol(choice)

    width: size
    height: size
    Accessible.ignored: true

    // Auto: a ring with its left half filled.
    Rectangle {
        visible: symbol.name === "circle.lefthalf.filled"
        anchors.centerIn: parent
        width: symbol.size * 0.8
        height: width
        radius: width / 2
        color: "transparent"
        border.width: Math.max(1, symbol.size / 12)
        border.color: symbol.color
        Item {
            clip: true
            width: parent.width / 2
            height: parent.height
            Rectangle {
                width: parent.height
                height: parent.height
                radius: width / 2
                color: symbol.color
            }
        }
    }
    // Light: a disc with eight rays.
    Item {
        visible: symbol.name === "sun.max"
        anchors.fill: parent
        Rectangle {
            anchors.centerIn: parent
            width: symbol.size * 0.44
            height: width
            radius: width / 2
            color: symbol.color
        }
        Repeater {
            model: 8
            Rectangle {
                id: ray
                required property int index
                x: (symbol.size - ray.width) / 2
                y: 0
                width: Math.max(1, symbol.size / 12)
                height: symbol.size * 0.16
                radius: ray.width / 2
                color: symbol.color
                transform: Rotation { origin.x: ray.width / 2; origin.y: symbol.size / 2; angle: ray.index * 45 }
            }
        }
    }
    PhIcon {
        visible: symbol.name === "moon"
        anchors.centerIn: parent
        size: symbol.size
        icon: "moon"
        color: symbol.color
    }
}
