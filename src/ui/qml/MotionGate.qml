// Whether an animation may run here: the item is visible, in a window that is shown and not
// minimised, and animations are not frozen for a snapshot. Every looping animation of the kit binds
// its `running` to `open`, so nothing turns while nobody can see it.
import QtQuick
import Wren.Ui

QtObject {
    id: gate

    required property Item target

    readonly property bool open: target !== null && target.visible && target.Window.window !== null
                                 && target.Window.visibility !== Window.Hidden
                                 && target.Window.visibility !== Window.Minimized && !Theme.frozen
}
