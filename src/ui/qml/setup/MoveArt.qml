// The move page's picture: the app's icon lifts off, glides into the applications folder shrinking,
// and fades there, while the icon left behind dims and comes back. Its design size is 400 x 180;
// given another size it draws every part at that size, never scaled as a whole.
import QtQuick
import Wren.Ui

Item {
    id: art

    /// A fixed phase in seconds (the gallery); negative for none.
    property real phase: -1
    readonly property alias clock: clock
    readonly property alias frame: frame

    /// The shown size over the design size.
    readonly property real zoom: implicitWidth > 0 ? width / implicitWidth : 1

    implicitWidth: 400
    implicitHeight: 180

    Accessible.role: Accessible.Graphic
    Accessible.name: Language.l("Wren VPN moves into the applications folder.")

    MotionGate { id: gate; target: art }
    LoopClock {
        id: clock
        period: 3.6
        still: 0.2
        reduceMotion: Theme.reduceMotion
        running: gate.open
        phase: art.phase
    }
    SetupArtFrame { id: frame; t: clock.t }

    // The applications folder: a tab and a body.
    Item {
        objectName: "folder"
        x: (290 - 56) * art.zoom; y: (90 - 56) * art.zoom; width: 112 * art.zoom; height: 112 * art.zoom
        Rectangle { x: 8 * art.zoom; y: 18 * art.zoom; width: 44 * art.zoom; height: 20 * art.zoom; radius: 6 * art.zoom; color: Theme.sky; opacity: 0.75 }
        Rectangle { x: 8 * art.zoom; y: 26 * art.zoom; width: 96 * art.zoom; height: 72 * art.zoom; radius: 10 * art.zoom; color: Theme.sky }
        Rectangle { x: 8 * art.zoom; y: 40 * art.zoom; width: 96 * art.zoom; height: 58 * art.zoom; radius: 10 * art.zoom; color: Theme.sky; opacity: 0.85 }
    }
    PhIcon {
        icon: "caret"
        size: 20 * art.zoom
        color: Theme.textFaint
        x: 200 * art.zoom - width / 2
        y: 90 * art.zoom - height / 2
    }
    AppIcon {
        objectName: "source"
        size: 104 * art.zoom
        x: 110 * art.zoom - size / 2; y: 90 * art.zoom - size / 2
        opacity: art.frame.source
    }
    AppIcon {
        objectName: "copy"
        size: art.frame.copySize * art.zoom
        x: art.frame.copyX * art.zoom - size / 2
        y: art.frame.copyY * art.zoom - size / 2
        opacity: art.frame.copyOpacity
    }
}
