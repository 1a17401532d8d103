// One row of the narrow locations list, drawn from a row map of NarrowLocationsLook: the flag, the
// country and the second line (a warning in amber), the trailing mark, and the favourite star as a
// separate button. `select` and `toggleFavourite` take the row's id.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

T.AbstractButton {
    id: row

    property var row: ({})
    property var select: null
    property var toggleFavourite: null

    objectName: "location_row"
    implicitWidth: 360
    implicitHeight: Math.max(64, content.implicitHeight + 20)
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: false
    Accessible.role: Accessible.Button
    Accessible.name: row.row.accessibleName ?? ""
    Accessible.description: row.row.accessibleValue ?? ""
    onClicked: {
        const handler = row.select
        if (typeof handler === "function") handler(row.row.id)
    }

    background: Rectangle {
        radius: Metrics.radiusLg
        color: row.row.highlighted ? Qt.alpha(Theme.mint, 0.08) : "transparent"
    }

    contentItem: Item {
        id: content
        implicitHeight: Math.max(32, texts.implicitHeight)

        FlagBadge {
            id: flag
            anchors.verticalCenter: parent.verticalCenter
            countryCode: row.row.code ?? ""
            size: 32
        }
        Column {
            id: texts
            anchors.left: flag.right
            anchors.leftMargin: 16
            anchors.right: mark.left
            anchors.rightMargin: 12 + (row.row.star ? 40 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: texts.width
                text: Language.l(row.row.name ?? "")
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font: WrenFont.bodyMedium
                color: Theme.text
            }
            Text {
                width: texts.width
                visible: text.length > 0
                text: Language.l(row.row.second ?? "")
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font: WrenFont.caption
                color: row.row.warning ? Theme.amber : Theme.textFaint
            }
        }
        Item {
            id: mark
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16

            PhIcon {
                anchors.centerIn: parent
                visible: row.row.mark === "down"
                icon: "shield"
                size: 16
                color: Theme.amber
            }
            PhIcon {
                anchors.centerIn: parent
                visible: row.row.mark === "selected"
                icon: "check"
                size: 16
                color: Theme.mint
            }
            LatencyBars {
                anchors.centerIn: parent
                visible: row.row.mark === "bars"
                opacity: row.row.barsOpacity ?? 1
                grade: row.row.grade ?? LatencyLook.Unknown
            }
        }
        T.AbstractButton {
            id: star
            objectName: "location_star"
            visible: row.row.star ?? false
            anchors.right: parent.right
            anchors.rightMargin: 28
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            Accessible.role: Accessible.Button
            Accessible.name: Language.l(row.row.favourite ? "Remove from favourites" : "Add to favourites")
            onClicked: {
                const handler = row.toggleFavourite
                if (typeof handler === "function") handler(row.row.id)
            }
            contentItem: Item {
                PhIcon {
                    anchors.centerIn: parent
                    icon: "star"
                    size: 16
                    filled: row.row.favourite ?? false
                    color: row.row.favourite ? Theme.mint : Theme.textFaint
                    opacity: row.row.favourite ? 1 : 0.55
                }
            }
        }
    }
}
