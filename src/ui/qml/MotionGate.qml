// Whether an animation may run here: the item is visible, in a window that can be seen (shown, not
// minimised, exposed, not wholly covered by other windows), and animations are not frozen for a
// snapshot. Every looping animation of the kit binds its `running` to `open`, so nothing turns while
// nobody can see it.
import QtQuick
import Wren.Ui

QtObject {
    id: gate

    required property Item target

    readonly property WindowWatch watch: WindowWatch {
        window: gate.target !== null ? gate.target.Window.window : null
    }
    readonly property bool open: target !== null && target.visible && watch.seen && !Theme.frozen
}
