// The home location card: the location's flag, its country (or "Choose a location") with its speed
// bars, its city, ping or why it is down, and "Change" (a chevron with large text). A tap opens the
// locations section. `place` is NarrowConnectLook.card.
import QtQuick
import Wren.Ui

NarrowHomeCard {
    id: card

    property var place: ({})
    property var open: null

    objectName: "home_location_card"
    run: card.open
    flagCode: card.place.code ?? ""
    title: card.place.title ?? ""
    bars: ({ speed: (card.place.speed ?? 0) !== 0 ? 1 : 0, fill: card.place.fill ?? 0, amber: card.place.amber ?? false })
    sub: Language.l(card.place.subtitle ?? "")
    trailingText: card.largeText ? "" : "Change"
    Accessible.name: Language.l(card.title)
}
