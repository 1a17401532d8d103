// The help text of a control, in the kit's look, always as plain text: it shows while `shown` (the
// control hovered) after a short delay, follows its text while up, and hides when the control is
// covered (a hover no longer reaches it) or leaves the screen. A control outside any window opens
// nothing, and a tip whose page is being taken down (a layout swapped out while hovered) drops the
// wait for its delay: the page's bindings are gone by then and would not close it.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.ToolTip {
    id: tip

    /// The control it explains: the item it is declared in.
    readonly property Item target: parent
    /// Whether the control asks for it (usually its `hovered`).
    property bool shown: false

    visible: shown && text !== "" && target !== null && target.visible && target.Window.window !== null
    delay: 600
    Component.onDestruction: tip.visible = false
    margins: 8
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    x: target ? (target.width - width) / 2 : 0
    y: target ? target.height + 4 : 0
    padding: 6
    contentItem: Text {
        // Laid out only while up: a window holds many tips, and a closed one draws nothing.
        text: tip.visible ? tip.text : ""
        textFormat: Text.PlainText
        font: WrenFont.label
        color: Theme.text
    }
    background: Rectangle {
        radius: 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.hairlineHi
    }
}
