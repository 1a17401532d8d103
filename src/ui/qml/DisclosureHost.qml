// Presents the disclosure page over the whole window while the model wants it up. Place it inside
// the window's page host; the page comes down when the model's flag does.
import QtQuick
import Wren.Ui

FullPage {
    id: host

    property ModelAdapter adapter: null

    DisclosureLook {
        id: look
        adapter: host.adapter
    }

    presented: look.shown
    // The page has no way to close itself: should anything close it, it follows the model again.
    onDismissed: host.presented = Qt.binding(() => look.shown)
    page: Component {
        DisclosureView { adapter: host.adapter }
    }
}
