// The allow step: the allow page, or its help page while the set-up asks for it. It tells the set-up
// state when the step comes on screen, when the sign-in settles and when the step goes.
// The pages are made by Loaders from components of this file, which must not be bound.
// qmllint disable unqualified
import QtQuick
import Wren.Ui

Item {
    id: step

    required property SetupState setup
    /// Signed in, not busy with an account action, and no deferred action.
    property bool settled: false
    property string supportAddress: ""
    property real artPhase: -1
    signal linkOpened(string url)

    Component.onCompleted: step.setup.pageAppeared(step.settled)
    Component.onDestruction: step.setup.pageDisappeared()
    onSettledChanged: step.setup.pageSettled(step.settled)

    SetupPage {
        objectName: "allowPage"
        anchors.fill: parent
        visible: !step.setup.showHelp
        focus: visible
        setup: step.setup
        page: "allow"
        artPhase: step.artPhase
    }
    Loader {
        anchors.fill: parent
        active: step.setup.showHelp
        focus: active
        sourceComponent: AllowHelpPage {
            objectName: "helpPage"
            setup: step.setup
            supportAddress: step.supportAddress
            onLinkOpened: (url) => step.linkOpened(url)
        }
    }
}
