// The compact switch of the desktop pages, tinted with the accent. It shows no title: `title` (English,
// looked up) is its name for assistive technology. A disabled switch keeps showing its position and
// cannot be flipped. The caller owns the value: a flip emits `toggled(on)`.
import QtQuick
import Wren.Ui

SwitchToggle {
    id: control

    property string title
    property bool isOn: false

    text: ""
    checked: isOn
    Accessible.name: Language.l(title)
}
