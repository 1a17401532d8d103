// A segmented choice with a highlight that slides to the selected option. The caller owns the
// selection: a click emits `chose(index)` and the caller sets `selected`.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Wren.Ui

FocusScope {
    id: choice

    property var options: []
    property int selected: 0
    signal chose(int index)

    readonly property int count: options ? options.length : 0
    readonly property real segment: width / Math.max(1, count)

    implicitHeight: 48
    height: 48
    implicitWidth: 320
    Accessible.role: Accessible.PageTabList

    Rectangle {
        id: highlight
        y: 4
        width: choice.segment
        height: 40
        radius: Metrics.radiusMd
        color: Theme.surfaceHi
        // A value none of the options names highlights none of them.
        visible: choice.selected >= 0 && choice.selected < choice.count
        x: choice.mirroredX(choice.selected)
        Behavior on x {
            enabled: !Theme.reduceMotion
            SmoothedAnimation { duration: 240; velocity: -1 }
        }
    }

    /// The left edge of option `index`, mirrored in right-to-left layouts.
    function mirroredX(index) {
        const x = index * segment
        return LayoutMirroring.enabled ? width - segment - x : x
    }

    Repeater {
        model: choice.options
        delegate: T.AbstractButton {
            id: option
            required property int index
            required property var modelData
            x: choice.mirroredX(index)
            width: choice.segment
            height: 48
            onClicked: choice.chose(index)
            Keys.onReturnPressed: clicked()
            Keys.onLeftPressed: if (index > 0) choice.chose(index - 1)
            Keys.onRightPressed: if (index + 1 < choice.count) choice.chose(index + 1)
            Accessible.role: Accessible.PageTab
            Accessible.name: label.text
            Accessible.selected: index === choice.selected
            contentItem: Text {
                id: label
                text: Language.l(String(option.modelData))
                textFormat: Text.PlainText
                font: WrenFont.semibold(14)
                color: option.index === choice.selected ? Theme.text : Theme.textDim
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.floor(WrenFont.semibold(14).pixelSize * 0.8)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Item { FocusRing { target: option } }
        }
    }
}
