// The move page's picture: the app's icon lifts off, glides into the applications folder shrinking,
// and fades there, while the icon left behind dims and comes back.
import QtQuick
import Wren.Ui

Item {
    id: art

    /// A fixed phase in seconds (the gallery); negative for none.
    property real phase: -1
    readonly property alias clock: clock
    readonly property alias frame: frame

    implicitWidth: 400
    implicitHeight: 180
    width: implicitWidth
    height: implicitHeight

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
        x: 290 - 56; y: 90 - 56; width: 112; height: 112
        Rectangle { x: 8; y: 18; width: 44; height: 20; radius: 6; color: Theme.sky; opacity: 0.75 }
        Rectangle { x: 8; y: 26; width: 96; height: 72; radius: 10; color: Theme.sky }
        Rectangle { x: 8; y: 40; width: 96; height: 58; radius: 10; color: Theme.sky; opacity: 0.85 }
    }
    PhIcon {
        icon: "caret"
        size: 20
        color: Theme.textFaint
        x: 200 - width / 2
        y: 90 - height / 2
    }
    AppIcon {
        objectName: "source"
        size: 104
        x: 110 - 52; y: 90 - 52
        opacity: art.frame.source
    }
    AppIcon {
        objectName: "copy"
        size: art.frame.copySize
        x: art.frame.copyX - size / 2
        y: art.frame.copyY - size / 2
        opacity: art.frame.copyOpacity
    }
}
