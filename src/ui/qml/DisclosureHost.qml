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
    page: Component {
        DisclosureView {
            anchors.fill: parent
            adapter: disclosureHost.adapter
        }
    }
}
