// The move page's note about the system's one-time question on apps from the internet.
import QtQuick
import Wren.Ui

Text {
    text: Language.l("Linux asked before opening Wren VPN because it came from the internet. It won\u2019t ask again.")
    textFormat: Text.PlainText
    font: WrenFont.label
    color: Theme.textFaint
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
}
