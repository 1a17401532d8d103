// Whether a page's timers and watches may run: the item is visible and its window is shown and not
// minimised. A hidden or minimised window wakes the process for none of them. (Looping animations
// use MotionGate, which also stops for a window that is wholly covered.)
import QtQuick

QtObject {
    id: gate

    required property Item target

    readonly property bool open: target !== null && target.visible && target.Window.window !== null
                                 && target.Window.visibility !== Window.Hidden
                                 && target.Window.visibility !== Window.Minimized
}
