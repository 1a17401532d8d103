// The move page's note: the execute permission the user gave the downloaded app file travels with the move.
import QtQuick
import Wren.Ui

Text {
    text: Language.l("You let Wren VPN run as a program when you first opened it. The moved copy keeps that and opens by itself.")
    textFormat: Text.PlainText
    font: WrenFont.label
    color: Theme.textFaint
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
}
