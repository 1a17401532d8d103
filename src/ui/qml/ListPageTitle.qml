// The title of a settings-style list page; an 8-point spacer where the shell's toolbar shows it.
import QtQuick
import Wren.Ui

Item {
    id: pageTitle

    property string text

    readonly property bool inToolbar: PageEnv.toolbarTitle

    implicitHeight: inToolbar ? 8 : label.implicitHeight

    Text {
        id: label
        visible: !pageTitle.inToolbar
        width: parent.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 24
        bottomPadding: 8
        text: Language.l(pageTitle.text)
        textFormat: Text.PlainText
        font: WrenFont.display
        color: Theme.text
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
