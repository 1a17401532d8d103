// A tappable card of the narrow home screen: at its leading edge the flag of `flagCode` or, with a
// `badge`, the IP badge, centred in a 40-point square; 14 points; the title (16-point semibold, steady
// digits with `figures`) with the speed bars of `bars` beside it, over the optional `sub` line (shown
// as given; three lines with large text, else one); 10 points; at the trailing edge `trailingText`
// (looked up), or a 14-point chevron when it is empty. 16 points at the sides, 10 above and below, at
// least 64 high; the whole card takes the tap. `objectName` is the card's tag.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: card

    property string flagCode
    property var badge: null
    property string title
    property bool figures: false
    /// A place map of NarrowConnectLook ({speed, fill, amber}); no bars when its speed is 0.
    property var bars: ({})
    property string sub
    property string trailingText
    property bool largeText: false
    property var run: null

    implicitWidth: 360
    implicitHeight: Math.max(64, Math.max(40, middle.implicitHeight, trailingPiece.height) + 20)
    hoverEnabled: false
    Accessible.role: Accessible.Button
    onClicked: {
        const handler = card.run
        if (typeof handler === "function") handler()
    }

    contentItem: Item {
        Item {
            x: 16
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            FlagBadge {
                anchors.centerIn: parent
                visible: card.badge === null
                countryCode: card.flagCode
                size: 36
            }
            NarrowIpBadge {
                objectName: "home_ip_badge"
                anchors.centerIn: parent
                visible: card.badge !== null
                badge: card.badge ?? ({})
            }
        }
        Column {
            id: middle
            x: 16 + 40 + 14
            width: card.width - x - 10 - trailingPiece.width - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Row {
                spacing: 8
                NarrowHomeTitle {
                    id: titleText
                    objectName: "home_card_title"
                    width: Math.min(implicitWidth, middle.width - (speed.visible ? speed.width + 8 : 0))
                    largeText: card.largeText
                    figures: card.figures
                    text: Language.l(card.title)
                }
                NarrowSpeedMark {
                    id: speed
                    anchors.verticalCenter: titleText.verticalCenter
                    place: card.bars
                }
            }
            Text {
                objectName: "home_card_sub"
                width: middle.width
                visible: card.sub.length > 0
                text: card.sub
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: card.largeText ? 3 : 1
                elide: Text.ElideRight
                font: WrenFont.caption
                color: Theme.textDim
            }
        }
        Row {
            id: trailingPiece
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            ListChevron { visible: card.trailingText.length === 0; size: 14 }
            Text {
                objectName: "home_card_trailing"
                visible: card.trailingText.length > 0
                text: Language.l(card.trailingText)
                textFormat: Text.PlainText
                font: WrenFont.semibold(14)
                color: Theme.text
            }
        }
    }
    background: Item {
        FocusRing { target: card; baseRadius: Metrics.radiusLg }
    }
}
