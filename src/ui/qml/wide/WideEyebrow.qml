// A small heading over a group of cards: the English `label`, looked up and upper-cased, 11 points
// semibold in the secondary text colour, slightly spaced. No padding of its own.
import QtQuick
import Wren.Ui

Text {
    property string label

    text: Language.l(label).toLocaleUpperCase()
    textFormat: Text.PlainText
    font: WrenFont.tracked(WrenFont.semibold(11), 0.6)
    color: Theme.textDim
    Accessible.role: Accessible.Heading
}
