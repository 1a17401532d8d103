// A page pushed over another inside a window (the desktop form of a phone-layout page that hides its
// navigation bar): no back button and no toolbar of its own, and Escape closes it through `dismiss`.
// A shell that holds a toolbar reads `hidesToolbar` while such a page is up.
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
