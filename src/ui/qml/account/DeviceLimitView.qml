// The page the window shows while the account has no free device slot: how many devices the plan
// allows, the account's other devices, and replacing one of them (two taps: the first arms the row,
// the second replaces that device, after which the app connects on its own), or signing out. It has
// no close control: it goes when the model's notice changes.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    required property ModelAdapter adapter
    property bool loadOnShow: true

    objectName: "deviceLimitPage"
    color: Theme.base

    DeviceLimitLook {
        id: look
        adapter: page.adapter
    }
    Component.onCompleted: if (page.loadOnShow) look.load()

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(column.implicitHeight, height)
        flickableDirection: Flickable.VerticalFlick
        // Only a page taller than the window scrolls: a still page never takes a press for a drag.
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        TapHandler {
            onTapped: look.tapElsewhere()
        }

        Column {
            id: column
            width: Math.min(flick.width - 48, 640)
            x: (flick.width - width) / 2
            spacing: 0

            Item { width: 1; height: 8 }
            Item {
                id: header
                width: parent.width
                readonly property bool oneLine: lockup.implicitWidth + 8 + badge.implicitWidth <= width
                implicitHeight: oneLine ? Math.max(lockup.implicitHeight, badge.implicitHeight)
                                        : lockup.implicitHeight + 8 + badge.implicitHeight
                BrandLockup {
                    id: lockup
                    y: header.oneLine ? (header.height - height) / 2 : 0
                }
                Rectangle {
                    id: badge
                    objectName: "deviceCountBadge"
                    x: header.oneLine ? header.width - width : 0
                    y: header.oneLine ? (header.height - height) / 2 : lockup.height + 8
                    implicitWidth: badgeText.implicitWidth + 24
                    implicitHeight: badgeText.implicitHeight + 16
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: Qt.alpha(Theme.amber, 0.12)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: Language.l(look.badge)
                        textFormat: Text.PlainText
                        font: WrenFont.tracked(WrenFont.semibold(11), 0.8)
                        color: Theme.amber
                    }
                }
            }

            Item { width: 1; height: 46 }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 58; height: 58; radius: 29
                color: Qt.alpha(Theme.mint, 0.13)
                PhIcon { anchors.centerIn: parent; icon: "user"; size: 24; color: Theme.mint }
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                text: Language.l("Choose a device to replace")
                textFormat: Text.PlainText
                font: WrenFont.headline
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            Text {
                objectName: "deviceLimitExplanation"
                width: parent.width
                text: Language.l(look.explanation)
                textFormat: Text.PlainText
                font: WrenFont.body
                color: Theme.textDim
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 28 }
            Column {
                width: parent.width
                spacing: 12
                Repeater {
                    model: look.rows
                    T.AbstractButton {
                        id: rowButton
                        required property var modelData
                        objectName: "replaceDevice"
                        width: parent ? parent.width : 0
                        enabled: !look.busy
                        readonly property bool wide: 38 + 12 + Math.max(rowTitle.implicitWidth, rowDetail.implicitWidth) + 8 + rowAction.implicitWidth <= width - 32
                        implicitHeight: (wide ? Math.max(38, lines.implicitHeight) : lines.implicitHeight + 8 + rowAction.implicitHeight) + 32
                        Accessible.role: Accessible.Button
                        Accessible.name: rowTitle.text + ", " + rowAction.text
                        onClicked: look.tapReplace(rowButton.modelData.id)
                        Keys.onReturnPressed: clicked()
                        background: Rectangle {
                            radius: Metrics.radiusLg
                            color: Theme.surface
                            border.width: 1
                            border.color: rowButton.modelData.armed ? Theme.rose : Theme.hairline
                            FocusRing { target: rowButton; baseRadius: Metrics.radiusLg }
                        }
                        contentItem: Item {
                            Rectangle {
                                id: avatar
                                visible: rowButton.wide
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                width: 38; height: 38; radius: 19
                                color: Theme.surfaceHi
                                PhIcon { anchors.centerIn: parent; icon: "user"; size: 16; color: Theme.textDim }
                            }
                            Column {
                                id: lines
                                x: rowButton.wide ? 16 + 38 + 12 : 16
                                y: rowButton.wide ? (rowButton.height - height) / 2 : 16
                                width: rowButton.wide ? Math.max(rowTitle.implicitWidth, rowDetail.implicitWidth) : rowButton.width - 32
                                spacing: 2
                                Text {
                                    id: rowTitle
                                    width: parent.width
                                    text: rowButton.modelData.titleVerbatim ? rowButton.modelData.title : Language.l(rowButton.modelData.title)
                                    textFormat: Text.PlainText
                                    font: WrenFont.bodyMedium
                                    color: Theme.text
                                    elide: Text.ElideRight
                                }
                                Text {
                                    id: rowDetail
                                    width: parent.width
                                    text: Language.l("%1 · added %2").arg(rowButton.modelData.platform).arg(rowButton.modelData.date)
                                    textFormat: Text.PlainText
                                    font: WrenFont.caption
                                    color: Theme.textFaint
                                    elide: Text.ElideRight
                                }
                            }
                            Text {
                                id: rowAction
                                objectName: "replaceAction"
                                x: rowButton.wide ? rowButton.width - 16 - width : 16
                                y: rowButton.wide ? (rowButton.height - height) / 2 : lines.y + lines.height + 8
                                text: Language.l(rowButton.modelData.actionText)
                                textFormat: Text.PlainText
                                font: WrenFont.semibold(14)
                                color: look.busy ? Theme.textFaint : (rowButton.modelData.armed ? Theme.rose : Theme.mint)
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "deviceLimitError"
                width: parent.width
                topPadding: 12
                visible: look.error.length > 0
                text: look.error
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.rose
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                text: Language.l("Replacing a device removes its VPN access immediately.")
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: Theme.textFaint
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            T.AbstractButton {
                id: signOutButton
                objectName: "deviceLimitSignOut"
                width: parent.width
                implicitHeight: 48
                Accessible.role: Accessible.Button
                Accessible.name: Language.l("Sign out")
                onClicked: look.signOut()
                Keys.onReturnPressed: clicked()
                contentItem: Text {
                    text: Language.l("Sign out")
                    textFormat: Text.PlainText
                    font: WrenFont.semibold(14)
                    color: Theme.rose
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Metrics.radiusMd
                    color: signOutButton.down ? Qt.alpha(Theme.text, 0.08) : "transparent"
                    FocusRing { target: signOutButton }
                }
            }
            Item { width: 1; height: 16 }
        }
    }
}
