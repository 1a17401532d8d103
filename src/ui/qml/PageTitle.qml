// The large title of a page (looked up). Inside the desktop shell's detail pane, whose toolbar shows
// the title (PageEnv.toolbarTitle), it is an 8-point spacer.
import QtQuick
import Wren.Ui

Item {
    id: pageTitle

    property string text

    readonly property bool inToolbar: PageEnv.toolbarTitle

    implicitHeight: inToolbar ? 8 : label.implicitHeight
    implicitWidth: inToolbar ? 0 : label.implicitWidth

    Text {
        id: label
        visible: !pageTitle.inToolbar
        width: parent.width
        leftPadding: 16
        rightPadding: 16
        topPadding: 24
        bottomPadding: 16
        text: Language.l(pageTitle.text)
        textFormat: Text.PlainText
        font: WrenFont.tracked(WrenFont.display, -0.7)
        color: Theme.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
