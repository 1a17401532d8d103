// Presents the disclosure page over the whole window while the model wants it up. Place it inside
// the window's page host; the page comes down when the model's flag does.
pragma ComponentBehavior: Bound

import QtQuick
import Wren.Ui

FullPage {
    id: disclosureHost

    property ModelAdapter adapter: null

    DisclosureLook {
        id: look
        adapter: disclosureHost.adapter
    }

    presented: look.shown
    dismissible: false
    // The page's view is loaded from its file when it comes up (most starts never show it).
    page: Component {
        Loader {
            anchors.fill: parent
            focus: true
            Component.onCompleted: setSource(Qt.resolvedUrl("DisclosureView.qml"),
                                             { adapter: Qt.binding(() => disclosureHost.adapter) })
        }
    }
}
