// The quick-location chips of the narrow connect screen: a scrolling row of fleet chips (the selected
// server first) or of the public locations, or, with `wideChips`, a column of full-width country chips.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Flickable {
    id: strip

    required property NarrowConnectLook look
    property bool wideChips: false
    property bool largeText: false
    /// The new look's row: the selected server left out, the chips on the surface colour.
    property bool newLook: false
    readonly property var cityChips: strip.newLook ? strip.look.newChips : strip.look.chips

    objectName: "home_locations"
    height: strip.wideChips ? grid.implicitHeight : (strip.cityChips.length + strip.look.publicChips.length > 0 ? 48 : 0)
    contentWidth: stripRow.implicitWidth
    flickableDirection: Flickable.HorizontalFlick
    interactive: !strip.wideChips
    clip: true

    Row {
        id: stripRow
        visible: !strip.wideChips
        spacing: 8
        Repeater {
            model: strip.look.signedIn ? strip.cityChips : strip.look.publicChips
            delegate: NarrowChip {
                required property var modelData
                chip: modelData
                city: strip.look.signedIn
                newLook: strip.newLook
                largeText: strip.largeText
                tapped: c => strip.look.signedIn ? strip.look.chipTapped(c.id) : strip.look.publicChipTapped()
            }
        }
    }
    Column {
        id: grid
        visible: strip.wideChips
        width: strip.width
        spacing: 8
        Repeater {
            model: strip.look.wideChips
            delegate: NarrowChip {
                required property var modelData
                width: grid.width
                chip: modelData
                city: false
                wide: true
                tapped: c => strip.look.signedIn ? strip.look.wideChipTapped(c.id) : strip.look.publicChipTapped()
            }
        }
    }
}
