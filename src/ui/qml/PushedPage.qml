// A page pushed over another inside a window (the desktop form of a phone-layout page that hides its
// navigation bar): no back button and no toolbar of its own, it takes the keyboard when it comes up
// (however it was opened), and Escape closes it through `dismiss`. The page that pushes it hands its
// `hidesToolbar` on to the shell, which hides the window's toolbar while such a page is up.
import QtQuick
import Wren.Ui

FocusScope {
    id: page

    /// Closes the page (pops it from whatever pushed it); null when nothing can close it.
    property var dismiss: null
    readonly property bool hidesToolbar: true
    default property alias content: body.data

    focus: true
    Accessible.role: Accessible.Pane
    Component.onCompleted: page.forceActiveFocus()

    Keys.onEscapePressed: event => {
        const run = page.dismiss
        if (typeof run === "function") {
            run()
            event.accepted = true
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
