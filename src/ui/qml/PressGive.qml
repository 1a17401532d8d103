// The give of the connect controls under a press: bind the pressed face's `scale` and `opacity` to
// `shownScale` and `shownOpacity`. Pressed, the face shrinks to 0.94 and dims to 0.86 on a quick,
// critically damped spring (response 0.063 s); released, it returns on a slower spring with a slight
// bounce (response 0.314 s, damping fraction 0.42). With reduce motion on it only dims.
// SpringMotion says how the springs become SpringAnimation's numbers.
import QtQuick
import Wren.Ui

Item {
    id: give

    property bool pressed: false
    readonly property real shownScale: scaleValue
    readonly property real shownOpacity: opacityValue
    /// Whether a spring is moving.
    readonly property bool animating: scaleSpring.running || opacitySpring.running

    property real scaleValue: 1
    property real opacityValue: 1

    visible: false

    SpringMotion { id: pressSpring; response: 0.063; dampingFraction: 1 }
    SpringMotion { id: releaseSpring; response: 0.314; dampingFraction: 0.42 }

    Behavior on scaleValue {
        enabled: !Theme.frozen
        SpringAnimation { id: scaleSpring; epsilon: 0.0001 }
    }
    Behavior on opacityValue {
        enabled: !Theme.frozen
        SpringAnimation { id: opacitySpring; epsilon: 0.0001 }
    }

    // The spring is picked before the target moves, so each direction runs on its own spring.
    onPressedChanged: {
        const motion = give.pressed ? pressSpring : releaseSpring
        for (const anim of [scaleSpring, opacitySpring]) {
            anim.spring = motion.spring
            anim.damping = motion.damping
            anim.mass = motion.mass
        }
        give.scaleValue = give.pressed && !Theme.reduceMotion ? 0.94 : 1
        give.opacityValue = give.pressed ? 0.86 : 1
    }
}
