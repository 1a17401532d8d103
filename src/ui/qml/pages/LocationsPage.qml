// The locations section's page in the main window's page area.
import QtQuick
import Wren.Ui

Item {
    id: page

    required property ModelAdapter adapter
    required property string title

    objectName: "locationsPage"

    Text {
        anchors.centerIn: parent
        text: Language.l(page.title)
        textFormat: Text.PlainText
        font: WrenFont.semibold(15)
        color: Theme.textDim
    }
}
