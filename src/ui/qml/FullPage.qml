// Presents `page` over the whole window while `presented` is true, on the page host above it, or as a
// fixed 860 x 640 sheet window where there is no host. Escape on the page, PageEnv.dismiss() from
// inside it, or setting `presented` to false close it; `dismissed` follows once per close. A presenter
// that goes away (destroyed or hidden) takes its page down without `dismissed` and keeps `presented`,
// so the page comes back when it shows again.
pragma ComponentBehavior: Bound

import QtQuick
import Wren.Ui

Item {
    id: presenter

    property bool presented: false
    property Component page: null
    /// False for a page that must be answered: Escape does not close it then.
    property bool dismissible: true
    signal dismissed()

    /// The page's content while it is up, else null.
    property Item pageItem: null
    property var host: null
    property Window sheet: null

    visible: false
    width: 0
    height: 0

    function sync() {
        if (!presenter.parent) return
        if (!host) host = PageEnv.host
        if (presented && presenter.parent.visible !== false) {
            if (host) pageItem = host.show(presenter, page, () => presenter.presented = false)
            else openSheet()
        } else if (host) {
            pageItem = null
            if (host.hide(presenter) && !presented) dismissed()
        } else {
            closeSheet(!presented)
        }
    }

    function openSheet() {
        if (sheet) return
        sheet = sheetComponent.createObject(null, { transientParent: presenter.Window.window })
        pageItem = page ? page.createObject(sheet.frame) : null
        sheet.show()
    }

    function closeSheet(notify) {
        if (!sheet) return
        const s = sheet
        sheet = null
        pageItem = null
        s.close()
        s.destroy()
        if (notify) dismissed()
    }

    onPresentedChanged: sync()
    Component.onCompleted: {
        if (parent) parent.visibleChanged.connect(presenter.parentShownOrHidden)
        sync()
    }
    Component.onDestruction: {
        if (parent) parent.visibleChanged.disconnect(presenter.parentShownOrHidden)
        if (host) host.hide(presenter)
        else closeSheet(false)
    }

    function parentShownOrHidden() {
        // The connection outlives a presenter that its parent's teardown destroyed first.
        if (!presenter || !presenter.parent) return
        if (presenter.parent.visible) {
            presenter.sync()
        } else if (presenter.host) {
            presenter.pageItem = null
            presenter.host.hide(presenter)
        } else {
            presenter.closeSheet(false)
        }
    }

    Component {
        id: sheetComponent
        Window {
            id: window
            readonly property Item frame: frameItem
            width: 860
            height: 640
            minimumWidth: 860
            maximumWidth: 860
            minimumHeight: 640
            maximumHeight: 640
            color: Theme.base
            onClosing: presenter.presented = false
            Item {
                id: frameItem
                readonly property bool isHostedPage: true
                function close() { presenter.presented = false }
                width: 860
                height: 640
                anchors.centerIn: parent
                focus: true
                Keys.onEscapePressed: { if (presenter.dismissible) close() }
            }
        }
    }
}
