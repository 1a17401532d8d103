// Whether a page's timers and watches may run: the item is visible and its window is on the screen
// (shown, not minimised, not unmapped as on another virtual desktop; see WindowWatch). A hidden,
// minimised or unmapped window wakes the process for none of them. (Looping animations use
// MotionGate, which also stops for a window that is wholly covered.)
import QtQuick
import Wren.Ui

QtObject {
    id: gate

    required property Item target

    readonly property WindowWatch watch: WindowWatch {
        window: gate.target !== null ? gate.target.Window.window : null
    }
    readonly property bool open: target !== null && target.visible && watch.shown
}
