// One icon of the icon table at `size` in `color` (secondary text by default), with an optional soft
// layer beneath. Icons never mirror in right-to-left layouts; a caller that wants mirroring flips it.
import QtQuick
import Wren.Ui

PhIconShape {
    property real size: 24

    width: size
    height: size
    color: Theme.textDim
    LayoutMirroring.enabled: false
    Accessible.ignored: true
}
