// One page on a page host: it covers the host with the window background, takes the keyboard focus
// (a scope of its own: the focus of the content under it does not come back while it is up),
// closes on Escape, and slides up from the bottom while fading in; it leaves by fading out. Both
// run on the host's spring (response 0.26 s, damping fraction 0.85). A press or a hover on the page
// never reaches the window's content under it: not on the page's empty parts, and not while the
// page fades out (a double click on a page's button must not land on what is coming back into view;
// a control under the page loses its hover, and with it its tooltip).
import QtQuick
import Wren.Ui

FocusScope {
    id: layer

    readonly property bool isHostedPage: true
    /// The presenter that owns the page (its identity on the host).
    property var presenter: null
    /// Tells the presenter the page is no longer presented.
    property var closeAction: null
    property bool leaving: false
    /// Where the host puts the page's content.
    readonly property Item contentItem: pageArea

    objectName: "hostedLayer"
    focus: true
    opacity: 0
    Accessible.role: Accessible.Pane

    function close() {
        const run = layer.closeAction
        if (typeof run === "function") run()
    }

    function enter() {
        if (Theme.reduceMotion) {
            opacity = 1
            return
        }
        slide.from = height
        enterAnimation.start()
    }

    function leave() {
        leaving = true
        // The page's controls stop answering; the catcher, now over them, takes what comes.
        pageArea.enabled = false
        focus = false
        if (Theme.reduceMotion) {
            visible = false
            destroy()
            return
        }
        leaveAnimation.start()
    }

    Keys.onEscapePressed: event => {
        if (layer.leaving) return
        // A page that must be answered (its presenter says it is not dismissible) ignores Escape.
        if (!layer.presenter || layer.presenter.dismissible !== false) close()
        event.accepted = true
    }

    transform: Translate { id: shift }

    Rectangle {
        anchors.fill: parent
        z: -2
        color: Theme.base
    }
    MouseArea {
        objectName: "pressCatcher"
        anchors.fill: parent
        z: layer.leaving ? 1 : -1
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons // qmllint disable
    }
    Item {
        id: pageArea
        anchors.fill: parent
    }

    /// Whether the layer is still moving in or out.
    readonly property bool moving: enterAnimation.running || leaveAnimation.running

    SpringMotion { id: spring; response: 0.26; dampingFraction: 0.85 }

    ParallelAnimation {
        id: enterAnimation
        SpringAnimation {
            id: slide
            target: shift
            property: "y"
            to: 0
            spring: spring.spring
            damping: spring.damping
            mass: spring.mass
            epsilon: 0.25
        }
        SpringAnimation {
            target: layer
            property: "opacity"
            from: 0
            to: 1
            spring: spring.spring
            damping: spring.damping
            mass: spring.mass
            epsilon: 0.002
        }
    }
    SpringAnimation {
        id: leaveAnimation
        target: layer
        property: "opacity"
        to: 0
        spring: spring.spring
        damping: spring.damping
        mass: spring.mass
        epsilon: 0.002
        onFinished: layer.destroy()
    }
}
