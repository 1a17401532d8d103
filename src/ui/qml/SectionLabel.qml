// The small heading above a group of panels or rows (looked up).
import QtQuick
import Wren.Ui

Text {
    property real gutter: 16
    property string label

    leftPadding: gutter
    rightPadding: gutter
    topPadding: 24
    bottomPadding: 8
    text: Language.l(label)
    textFormat: Text.PlainText
    font: WrenFont.label
    color: Theme.textDim
    wrapMode: Text.Wrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
