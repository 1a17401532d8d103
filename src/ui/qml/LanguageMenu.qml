// The toolbar's language button: "Language" with the globe. A click opens the language picker in a
// popup under the button (another click closes it); a pick closes the popup before the choice is
// applied.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: button
    objectName: "languageMenu"

    /// Whether the picker shows.
    readonly property bool open: popup.visible

    horizontalPadding: 10
    verticalPadding: 6
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(28, row.implicitHeight + topPadding + bottomPadding)
    text: Language.l("Language")
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: {
        if (popup.visible) popup.close()
        else popup.open()
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            PhIcon { icon: "globe"; size: 16; color: Theme.text; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: WrenFont.bodyMedium
                color: Theme.text
            }
        }
    }
    background: Rectangle {
        radius: Metrics.radiusMd
        color: button.down || button.hovered ? Qt.alpha(Theme.text, 0.08) : "transparent"
        FocusRing { target: button }
    }

    KitPopup {
        id: popup
        objectName: "languagePopup"
        alignment: PopupFit.Centre
        gap: 6
        padding: 0
        // Each opening starts with an empty search, ready for typing.
        onOpened: {
            const list = picker.item
            if (list === null) return
            list.searchField.text = "" // qmllint disable
            list.searchField.forceActiveFocus() // qmllint disable
        }
        // The list is made from its file as the popup opens and goes when it closes: a closed picker
        // holds no rows, and a start that never opens it does not load the list's type.
        contentItem: Loader {
            id: picker
            active: popup.visible
            Component.onCompleted: setSource(Qt.resolvedUrl("LanguagePickerList.qml"), {
                objectName: "languagePicker",
                color: "transparent"
            })
            onLoaded: picker.item.picked.connect(popup.close) // qmllint disable
        }
    }
}
