// The interface-language picker: a search field, the "System default" row, then every shipped
// language under its own name with its English name beside it; the current choice carries a
// checkmark. Picking a row, or Return in the search field (the first row), emits `picked` (the host
// closes the list) and then applies the choice, which relaunches the app when it changed.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: list

    /// Emitted just before a choice is applied.
    signal picked()
    readonly property alias model: model
    readonly property alias searchField: field

    // The size it asks for: a popup that hosts the list sizes itself from it (and may give it less;
    // the rows then scroll).
    implicitWidth: 280
    implicitHeight: 380
    color: Theme.surface

    LanguagePickerModel {
        id: model
        language: Language
        query: field.text
        onPicked: list.picked()
    }

    // The user can type at once: the search field takes the keyboard when the list is shown.
    Component.onCompleted: field.forceActiveFocus()
    onWindowChanged: window => {
        if (window !== null) field.forceActiveFocus()
    }

    Column {
        anchors.fill: parent
        spacing: 0

        Item {
            width: parent.width
            height: bar.height + 20
            Rectangle {
                id: bar
                x: 10
                y: 10
                width: parent.width - 20
                height: Math.max(field.implicitHeight, 16) + 16
                radius: 7
                color: Qt.alpha(Theme.text, 0.06)
                PhIcon {
                    id: glass
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "search"
                    size: 14
                    color: Theme.textFaint
                }
                TextInput {
                    id: field
                    objectName: "search"
                    x: glass.x + glass.width + 6
                    width: clear.x - 6 - x
                    anchors.verticalCenter: parent.verticalCenter
                    font: WrenFont.body
                    color: Theme.text
                    clip: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Language.l("Search")
                    Keys.onReturnPressed: model.submit()
                    Keys.onEnterPressed: model.submit()
                    Text {
                        anchors.fill: parent
                        visible: field.text === ""
                        text: Language.l("Search")
                        textFormat: Text.PlainText
                        font: field.font
                        color: Theme.textFaint
                    }
                }
                T.AbstractButton {
                    id: clear
                    objectName: "clear"
                    x: parent.width - 8 - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    visible: field.text !== ""
                    Accessible.role: Accessible.Button
                    Accessible.name: Language.l("Clear")
                    onClicked: field.text = ""
                    contentItem: PhIcon { icon: "close"; size: 14; color: Theme.textFaint }
                }
            }
        }
        Hairline { width: parent.width }
        ListView {
            id: rows
            objectName: "rows"
            width: parent.width
            height: list.height - y
            clip: true
            topMargin: 6
            bottomMargin: 6
            model: model.rows
            delegate: Column {
                id: entry
                required property var modelData
                required property int index
                x: 6
                width: rows.width - 12
                LanguageRow {
                    width: parent.width
                    name: entry.modelData.name
                    detail: entry.modelData.detail
                    current: entry.modelData.checked
                    onClicked: model.pick(entry.index)
                }
                Item {
                    visible: entry.modelData.systemDefault && model.dividerShown
                    width: parent.width
                    height: visible ? 9 : 0
                    Hairline { y: 4; width: parent.width }
                }
            }
        }
    }
}
