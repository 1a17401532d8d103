// Chooses between the desktop and the phone variant of one screen: always the desktop one.
import QtQuick

Loader {
    property Component wide: null
    property Component phone: null
    sourceComponent: wide
}
