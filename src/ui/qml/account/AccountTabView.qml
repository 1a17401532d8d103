// The account section while signed out: the sign-in card, this computer (two columns only), the
// appearance panel (theme and language) and the help panel, in two columns from 760 points and one
// scrolling column below, which ends with the version line. Signed in, the identity card takes the
// sign-in card's place and the delete button follows the help panel (in one column after the sign-out
// bar). With `newLook` the list look takes the single column's place.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    required property ModelAdapter adapter
    property var push: null

    readonly property bool twoColumns: look.tabInTwoColumns(width)
    /// The list look in place of the single column: the process's switch, which is off.
    property bool newLook: look.newLookOn
    // The shell shows the account page instead while signed in; this page still draws what the model
    // holds (the snapshot and narrow runs show its signed-in form).
    readonly property bool signedIn: page.adapter !== null && page.adapter.signedIn

    objectName: "accountTab"
    color: Theme.base

    function open(name) {
        const handler = page.push
        if (typeof handler === "function") handler(name)
    }

    AccountListLook {
        id: look
        adapter: page.adapter
    }
    SignInLook {
        id: idleSignIn
    }
    readonly property SignInLook signIn: page.adapter && page.adapter.signInLook ? page.adapter.signInLook : idleSignIn

    // Two columns (no scrolling, no version line) side by side at most 920 points wide; below 760
    // points one scrolling column at most 820 wide, which has no "This device" section.
    Flickable {
        id: flick
        objectName: page.twoColumns ? "accountTabTwoColumns" : "accountTabColumn"
        anchors.fill: parent
        visible: page.twoColumns || !page.newLook
        contentWidth: width
        contentHeight: content.height + 8
        flickableDirection: Flickable.VerticalFlick
        interactive: !page.twoColumns && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Item {
            id: content
            readonly property real outer: page.twoColumns ? Math.min(page.width, 920) : Math.max(0, Math.min(820, page.width - 16))
            readonly property real columnWidth: page.twoColumns ? (outer - 48 - 20) / 2 : outer - 32
            readonly property real leftX: page.twoColumns ? 24 : 16
            readonly property real rightX: page.twoColumns ? leftX + columnWidth + 20 : leftX
            x: (page.width - outer) / 2
            y: 8
            width: outer
            // The first card: who is signed in, else the sign-in card.
            readonly property real topHeight: page.signedIn ? identityCard.height : signInCard.height
            // Below the help panel: the delete button (both forms) after the sign-out bar (one column),
            // while signed in.
            readonly property real helpEnd: helpPanel.y + helpPanel.height
            readonly property real signedInEnd: deleteAccount.y + deleteAccount.height
            height: page.twoColumns ? Math.max(devicePanel.y + devicePanel.height, page.signedIn ? signedInEnd : helpEnd)
                                    : versionLine.y + versionLine.height

            Panel {
                id: signInCard
                visible: !page.signedIn
                x: content.leftX
                y: 0
                width: content.columnWidth

                objectName: "signInCard"
                Column {
                    width: parent.width
                    spacing: 0
                    Row {
                        spacing: 16
                        Rectangle {
                            width: 56; height: 56; radius: 28
                            color: Theme.surfaceHi
                            PhIcon { anchors.centerIn: parent; icon: "user"; size: 22; color: Theme.textDim }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                text: Language.l("Sign in to Wren")
                                textFormat: Text.PlainText
                                font: WrenFont.semibold(16)
                                color: Theme.text
                            }
                            Text {
                                text: Language.l("Your plan and devices follow your account.")
                                textFormat: Text.PlainText
                                font: WrenFont.caption
                                color: Theme.textDim
                            }
                        }
                    }
                    Item { width: 1; height: 16 }
                    BrowserSignInButtons { width: parent.width; look: page.signIn }
                    Item { width: 1; height: 12 }
                    LegalLinks { width: parent.width; look: page.signIn }
                }
            }
            Panel {
                id: devicePanel
                visible: page.twoColumns
                x: content.leftX
                y: thisDeviceLabel.y + thisDeviceLabel.height
                width: content.columnWidth

                objectName: "devicePanel"
                Row {
                    height: 40
                    spacing: 12
                    PhIcon { anchors.verticalCenter: parent.verticalCenter; icon: "lock"; size: 14; color: Theme.textDim }
                    Text {
                        objectName: "deviceLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        // The firmware's product name, shown as it is.
                        text: look.deviceLabel
                        textFormat: Text.PlainText
                        font: WrenFont.body
                        color: Theme.text
                    }
                }
                Hairline { width: parent.width }
                Item {
                    width: parent.width
                    height: 40
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Language.l("App version")
                        textFormat: Text.PlainText
                        font: WrenFont.label
                        color: Theme.textDim
                    }
                    Text {
                        objectName: "appVersion"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: look.versionText
                        textFormat: Text.PlainText
                        font: WrenFont.medium(14)
                        color: Theme.text
                    }
                }
            }
            Panel {
                id: appearancePanel
                x: content.rightX
                y: appearanceLabel.y + appearanceLabel.height
                width: content.columnWidth

                objectName: "appearancePanel"
                Column {
                    width: parent.width
                    spacing: 10
                    Row {
                        spacing: 14
                        RowIcon { anchors.verticalCenter: parent.verticalCenter; icon: "moon" }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                text: Language.l("Theme")
                                textFormat: Text.PlainText
                                font: WrenFont.bodyMedium
                                color: Theme.text
                            }
                            Text {
                                text: Language.l("Follows your computer in Auto")
                                textFormat: Text.PlainText
                                font: WrenFont.caption
                                color: Theme.textFaint
                            }
                        }
                    }
                    AdaptivePicker {
                        objectName: "themePicker"
                        width: parent.width
                        options: ["Auto", "Dark", "Light"]
                        selected: look.appearance
                        onChose: index => look.appearance = index
                    }
                    Item { width: 1; height: 4 }
                    Hairline { width: parent.width }
                    T.AbstractButton {
                        id: languageRow
                        objectName: "languageRow"
                        width: parent.width
                        implicitHeight: 48
                        Accessible.role: Accessible.Button
                        Accessible.name: Language.l("Language")
                        onClicked: languagePopup.visible ? languagePopup.close() : languagePopup.open()
                        contentItem: Item {
                            RowIcon { id: languageIcon; anchors.verticalCenter: parent.verticalCenter; icon: "languages" }
                            Text {
                                anchors.left: languageIcon.right
                                anchors.leftMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: Language.l("Language")
                                textFormat: Text.PlainText
                                font: WrenFont.body
                                color: Theme.text
                            }
                            Text {
                                anchors.right: languageCaret.left
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                text: look.languageName
                                textFormat: Text.PlainText
                                font: WrenFont.label
                                color: Theme.textDim
                            }
                            PhIcon { id: languageCaret; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; icon: "caret"; size: 11; color: Theme.textFaint }
                        }
                        background: FocusRing { target: languageRow }
                        KitPopup {
                            id: languagePopup
                            objectName: "languagePopup"
                            alignment: PopupFit.End
                            gap: 0
                            padding: 0
                            contentItem: LanguagePickerList {
                                color: "transparent"
                                onPicked: languagePopup.close()
                            }
                        }
                    }
                }
            }
            Panel {
                id: helpPanel
                x: content.rightX
                y: helpLabel.y + helpLabel.height
                width: content.columnWidth

                objectName: "helpPanel"
                contentInset: 0
                Column {
                    id: helpRows
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    readonly property real rowWidth: width - 32
                    LinkRow { width: helpRows.rowWidth; title: "Help"; value: look.supportAddress; iconName: "help"; onClicked: look.openHelp() }
                    Item { width: helpRows.rowWidth; height: 1; Hairline { x: 46; width: parent.width - 46 } }
                    LinkRow { width: helpRows.rowWidth; title: "Privacy policy"; iconName: "lock"; onClicked: look.openPrivacy() }
                    Item { width: helpRows.rowWidth; height: 1; Hairline { x: 46; width: parent.width - 46 } }
                    LinkRow { width: helpRows.rowWidth; title: "Terms of service"; iconName: "file"; onClicked: look.openTerms() }
                    Item { width: helpRows.rowWidth; height: 1; Hairline { x: 46; width: parent.width - 46 } }
                    LinkRow { objectName: "licensesRow"; width: helpRows.rowWidth; title: "Open source licenses"; iconName: "code"; onClicked: page.open("licenses") }
                }
            }
            SectionLabel { id: thisDeviceLabel; visible: page.twoColumns; x: content.leftX; y: content.topHeight; width: content.columnWidth; label: "This device" }
            IdentityCard {
                id: identityCard
                visible: page.signedIn
                x: content.leftX
                y: 0
                width: content.columnWidth
                adapter: page.adapter
            }
            SignOutBar {
                id: signOutBar
                visible: page.signedIn && !page.twoColumns
                x: content.leftX
                y: content.helpEnd + 24
                width: content.columnWidth
                adapter: page.adapter
            }
            DeleteAccountButton {
                id: deleteAccount
                visible: page.signedIn
                x: content.rightX
                y: page.twoColumns ? content.helpEnd : signOutBar.y + signOutBar.height + 8
                width: content.columnWidth
                adapter: page.adapter
            }
            SectionLabel {
                id: appearanceLabel
                x: content.rightX
                y: page.twoColumns ? 0 : content.topHeight
                topPadding: page.twoColumns ? 0 : 24
                width: content.columnWidth
                label: "Appearance"
            }
            SectionLabel { id: helpLabel; x: content.rightX; y: appearancePanel.y + appearancePanel.height; width: content.columnWidth; label: "Help & information" }
            Text {
                id: versionLine
                objectName: "versionLine"
                visible: !page.twoColumns
                x: content.leftX
                y: page.signedIn ? content.signedInEnd : content.helpEnd
                width: content.columnWidth
                topPadding: 16
                bottomPadding: 24
                text: Language.l("Wren VPN %1").arg(look.versionText)
                textFormat: Text.PlainText
                font: WrenFont.caption
                color: Theme.textFaint
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // Made only while it shows.
    Loader {
        id: listLook
        anchors.fill: parent
        active: !page.twoColumns && page.newLook
        sourceComponent: Component { AccountListView {} }
        onLoaded: {
            const list = listLook.item as AccountListView
            if (list) list.adapter = Qt.binding(() => page.adapter)
        }
    }
}
