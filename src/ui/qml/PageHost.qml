// Hosts full-window pages over its content: a stack whose newest page is on top. Install one at the
// root of a window (its children are the window's content); FullPage presenters anywhere inside find
// it through PageEnv.host. Pages see the host's environment, not their presenter's.
pragma ComponentBehavior: Bound

import QtQuick
import Wren.Ui

Item {
    id: host

    readonly property bool isPageHost: true
    default property alias content: contentArea.data
    /// The presenters whose pages are up, bottom first.
    readonly property var presenters: layers.map(l => l.presenter)
    property var layers: []
    /// The page on top, or null.
    readonly property Item topLayer: layers.length > 0 ? layers[layers.length - 1] : null

    Item {
        id: contentArea
        anchors.fill: parent
    }
    Item {
        id: overlay
        anchors.fill: parent
    }
    Component {
        id: layerComponent
        HostedLayer { anchors.fill: parent }
    }

    /// Puts the page of `presenter` on top, built once from `page`; any page it had goes. `close`
    /// tells the presenter it is no longer presented. Returns the page's content item.
    function show(presenter, page, close) {
        const kept = layers.filter(l => l.presenter !== presenter)
        const replacedTop = layers.length > 0 && layers[layers.length - 1].presenter === presenter
        for (const l of layers) {
            if (l.presenter === presenter) l.destroy()
        }
        const layer = layerComponent.createObject(overlay, { presenter: presenter, closeAction: close, z: kept.length })
        const item = page ? page.createObject(layer.contentItem) : null
        kept.forEach((l, i) => l.z = i)
        layers = kept.concat([layer])
        if (replacedTop) layer.opacity = 1
        else layer.enter()
        layer.forceActiveFocus()
        return item
    }

    /// Takes the page of `presenter` off; true when it had one. It does not run the page's close.
    function hide(presenter) {
        const before = layers.length
        const gone = layers.filter(l => l.presenter === presenter)
        layers = layers.filter(l => l.presenter !== presenter)
        for (const l of gone) l.leave()
        if (layers.length > 0) layers[layers.length - 1].forceActiveFocus()
        return layers.length < before
    }
}
