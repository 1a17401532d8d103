// The connect page and dashboard in the current appearance: the wide layout with the large and the
// smaller orb, the stacked layout, the icon rail and the connection details page. Drawn without a
// model (their defaults); the tests draw them over models in each state.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 980
    visible: false
    title: "Wren the connect page and dashboard"
    color: Theme.base

    component Caption: Text {
        textFormat: Text.PlainText
        font: WrenFont.micro
        color: Theme.textFaint
    }
    component Frame: Rectangle {
        color: "transparent"
        border.width: 1
        border.color: Theme.hairlineHi
    }

    Caption { x: 16; y: 4; text: "Wide, 900 x 560: orb 210" }
    Frame {
        x: 16; y: 18; width: 902; height: 562
        ConnectDashboard { x: 1; y: 1; width: 900; height: 560; adapter: null }
    }
    Caption { x: 16; y: 588; text: "Wide, 900 x 370: orb 168" }
    Frame {
        x: 16; y: 602; width: 902; height: 372
        ConnectDashboard { x: 1; y: 1; width: 900; height: 370; adapter: null }
    }
    Caption { x: 936; y: 4; text: "Stacked, 440 wide: orb 160" }
    Frame {
        x: 936; y: 18; width: 442; height: 956
        ConnectDashboard { x: 1; y: 1; width: 440; height: 954; adapter: null }
    }
    Caption { x: 1396; y: 4; text: "Icon rail" }
    Frame {
        x: 1396; y: 18; width: 86; height: 560
        IconRail { x: 1; y: 1; height: 558; adapter: null }
    }
    Caption { x: 1396; y: 590; text: "Connection panel (wide: false)" }
    ConnectionPanel { x: 1396; y: 606; width: 480; height: 360; adapter: null }
    Caption { x: 1496; y: 4; text: "Connection details" }
    Frame {
        x: 1496; y: 18; width: 392; height: 560
        ConnectionDetailsPage { x: 1; y: 1; width: 390; height: 558; adapter: null }
    }
}
