// A section heading of a settings-style list, with an optional trailing value shown as given.
import QtQuick
import Wren.Ui

Item {
    id: section

    property string title
    /// True for a list's first section: 8 above instead of 4.
    property bool first: false
    /// Shown as given (never looked up), in steady digits; empty for none.
    property string value

    implicitHeight: (first ? 8 : 4) + Math.max(heading.implicitHeight, valueText.implicitHeight) + 4

    Text {
        id: heading
        anchors.left: parent.left
        anchors.right: valueText.visible ? valueText.left : parent.right
        anchors.leftMargin: Metrics.listGutter
        anchors.rightMargin: valueText.visible ? 8 : Metrics.listGutter
        y: section.first ? 8 : 4
        text: Language.l(section.title)
        textFormat: Text.PlainText
        font: WrenFont.medium(14)
        color: Theme.textDim
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        id: valueText
        visible: section.value.length > 0
        anchors.right: parent.right
        anchors.rightMargin: Metrics.listGutter
        anchors.verticalCenter: heading.verticalCenter
        text: section.value
        textFormat: Text.PlainText
        font: WrenFont.steadyDigits(WrenFont.medium(14))
        color: Theme.textDim
    }
}
