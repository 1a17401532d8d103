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

    objectName: "connectPage"

    ConnectDashboard {
        id: dashboard
        anchors.fill: parent
        adapter: page.adapter
        // Hidden under the details page, the dashboard keeps its watch: the page has not been left. A
        // closed window has left it.
        active: page.visible && page.Window.window !== null && page.Window.window.visible
        onDetailsRequested: page.showDetails = true
    }

    // Built with the page and shown over the dashboard while asked for; its counters run only then.
    ConnectionDetailsPage {
        anchors.fill: parent
        visible: page.showDetails
        adapter: page.adapter
        onCloseRequested: page.showDetails = false
    }
}
