// The connect section's page in the main window's page area: the dashboard, with the connection
// details page pushed over it while the connection card's "Details" asks for it.
import QtQuick
import Wren.Ui

Item {
    id: page

    required property ModelAdapter adapter
    required property string title
    /// The connection details page is shown.
    property bool showDetails: false
    /// The page pushed over the dashboard while it is up (the connection details page), else null.
    readonly property Item pushedPage: details.item as Item
    /// A pushed page is up: the window's toolbar hides under it.
    readonly property bool hidesToolbar: details.item !== null

    objectName: "connectPage"

    ScreenGate { id: onScreen; target: page }

    ConnectDashboard {
        id: dashboard
        anchors.fill: parent
        adapter: page.adapter
        // Hidden under the details page, the dashboard keeps its watch: the page has not been left. A
        // closed or minimised window has left it.
        active: onScreen.open
        onDetailsRequested: page.showDetails = true
    }

    // Made from its file when asked for and shown over the dashboard; its counters run only then.
    Loader {
        id: details
        anchors.fill: parent
        active: page.showDetails
        focus: true
        Component.onCompleted: setSource(Qt.resolvedUrl("../connect/ConnectionDetailsPage.qml"),
                                         { adapter: Qt.binding(() => page.adapter) })
        onLoaded: item.closeRequested.connect(() => page.showDetails = false) // qmllint disable
    }
}
