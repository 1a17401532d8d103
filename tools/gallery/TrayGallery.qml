// The tray icon's four looks, each with its spoken description, on a light and a dark tray panel, in
// the current appearance (the program writes both, at 1x and at 2x).
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 520
    height: 340
    visible: false
    title: "Wren tray icon"
    color: Theme.base

    component Strip: Rectangle {
        id: strip
        property bool darkPanel
        property real zoom: 1
        width: 488
        height: 28 * zoom + 24
        radius: 6
        color: darkPanel ? "#1f2125" : "#eceef1"
        Row {
            anchors.centerIn: parent
            spacing: 28
            Repeater {
                model: 4
                Column {
                    id: cell
                    required property int index
                    spacing: 4
                    TrayIconImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 20 * strip.zoom
                        height: 16 * strip.zoom
                        kind: cell.index
                        color: strip.darkPanel ? "#ffffff" : "#000000"
                    }
                    Text {
                        visible: strip.zoom === 1
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: ["off", "busy", "on", "attention"][cell.index]
                        textFormat: Text.PlainText
                        font: WrenFont.micro
                        color: strip.darkPanel ? "#c8ccd2" : "#4a4f57"
                    }
                }
            }
        }
    }

    Column {
        x: 16; y: 16
        spacing: 12
        Strip { darkPanel: false }
        Strip { darkPanel: true }
        Strip { darkPanel: false; zoom: 2 }
        Strip { darkPanel: true; zoom: 2 }
    }
}
