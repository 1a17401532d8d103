// A text whose changes cross-fade: the old text fades out while the new one fades in (a quarter of a
// second; at once with reduce motion on or animations frozen).
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: fade

    property string text
    property font font
    property color color
    property int maximumLineCount: 2
    property real minimumScale: 0.75

    implicitWidth: Math.max(a.implicitWidth, b.implicitWidth)
    implicitHeight: room.height

    // The room a text takes at its full size, wrapped between words at this width and cut to the
    // line limit: a text that needs two lines wraps at its size; one that needs more, or a word wider
    // than the width, shrinks (down to `minimumScale`) until it fits, and then elides. A word is
    // never broken.
    Text {
        id: room
        visible: false
        width: fade.width
        text: fade.text
        textFormat: Text.PlainText
        font: fade.font
        wrapMode: Text.WordWrap
        maximumLineCount: fade.maximumLineCount
    }

    property bool showingA: true

    Component.onCompleted: a.text = fade.text
    onTextChanged: {
        if (fade.showingA) b.text = fade.text
        else a.text = fade.text
        fade.showingA = !fade.showingA
    }

    component Face: Text {
        width: fade.width
        height: fade.height
        textFormat: Text.PlainText
        font: fade.font
        color: fade.color
        wrapMode: Text.WordWrap
        maximumLineCount: fade.maximumLineCount
        elide: Text.ElideRight
        fontSizeMode: Text.Fit
        minimumPixelSize: Math.max(1, Math.floor(fade.font.pixelSize * fade.minimumScale))
        minimumPointSize: Math.max(1, Math.floor(fade.font.pointSize * fade.minimumScale))
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Behavior on opacity {
            enabled: !Theme.reduceMotion && !Theme.frozen
            NumberAnimation { duration: 250; easing.type: Easing.OutCubic } // qmllint disable
        }
    }
    Face { id: a; objectName: "captionA"; opacity: fade.showingA ? 1 : 0 }
    Face { id: b; objectName: "captionB"; opacity: fade.showingA ? 0 : 1 }
}
