// The home address card: the IP badge, the address as the service sees it, "Your IP now" or "Current
// IP" under it, and a chevron. A tap runs `open` (the screen pushes the connection details page).
// `address`, `addressTitle` and `badge` are NarrowConnectLook's.
import QtQuick
import Wren.Ui

NarrowHomeCard {
    id: card

    property string address
    property string addressTitle
    property var open: null

    objectName: "home_ip_address"
    run: card.open
    title: card.address
    sub: Language.l(card.addressTitle)
    Accessible.name: Language.l("View connection details")
}
