// A main action that destroys something: white on the rose fill in both appearances.
import QtQuick
import Wren.Ui

SolidButton {
    tint: Theme.rose
    ink: "#ffffff"
}
