// "Wren VPN is installed in ~/Applications" with a check, above the step dots, until it has been seen.
// Each time it comes into view it tells the set-up state, which keeps the first moment.
import QtQuick
import Wren.Ui

Row {
    id: note

    required property SetupState setup

    visible: opacity > 0
    opacity: note.setup.showInstalledNote ? 1 : 0
    spacing: 6
    height: note.setup.showInstalledNote ? implicitHeight : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: Language.l("Wren VPN is installed in ~/Applications")

    Behavior on opacity { enabled: !Theme.reduceMotion; NumberAnimation { duration: 200 } }
    onVisibleChanged: if (visible) note.setup.installedNoteAppeared()
    Component.onCompleted: if (visible) note.setup.installedNoteAppeared()

    PhIcon {
        anchors.verticalCenter: parent.verticalCenter
        icon: "checkCircle"
        filled: true
        size: 12
        color: Theme.mint
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: Language.l("Wren VPN is installed in ~/Applications")
        textFormat: Text.PlainText
        font: WrenFont.medium(12)
        color: Theme.textDim
        Accessible.ignored: true
    }
}
