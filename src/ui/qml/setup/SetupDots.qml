// The row of step dots at the foot of the set-up pages: the current step wide and in the accent,
// the steps passed in faint text colour, the ones to come in the strong hairline colour.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Row {
    id: dots

    /// "move", "signIn", "allow", "configuration", "ready".
    property string step: "move"

    spacing: 8
    Accessible.role: Accessible.StaticText
    readonly property SetupOverlayLook rules: SetupOverlayLook {}

    Accessible.name: dots.rules.dotsLabel(dots.step)

    Repeater {
        model: dots.rules.dots(dots.step)
        delegate: Rectangle {
            required property var modelData
            width: modelData.current ? 20 : 8
            height: 8
            radius: 4
            color: modelData.current ? Theme.mint : (modelData.passed ? Theme.textFaint : Theme.hairlineHi)
            Accessible.ignored: true
            Behavior on width { enabled: !Theme.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } } // qmllint disable
            Behavior on color { enabled: !Theme.reduceMotion; ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } } // qmllint disable
        }
    }
}
