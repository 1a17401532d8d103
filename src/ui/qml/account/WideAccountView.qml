// The account section while signed in: the profile card (avatar, address, account number with its
// copy button, how the user signs in, sign out), the set-up row while this computer has no saved
// plan, the devices, settings and help cards (two columns from a 680-point column), and the footer
// with the version, the reset of this computer and the account's deletion. Every value and action
// is the view-model's; `push` opens the devices or licences page over this one.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

WidePageColumn {
    id: page

    required property ModelAdapter adapter
    /// Opens a pushed page by name: "devices" or "licenses".
    property var push: null

    objectName: "wideAccountPage"
    maxWidth: WidePage.wideColumn
    onVisibleChanged: if (!visible) look.pageGone()

    function open(name) {
        const handler = page.push
        if (typeof handler === "function") handler(name)
    }

    AccountLook {
        id: look
        adapter: page.adapter
    }

    // ---- profile ---------------------------------------------------------------------------
    WideCard {
        id: profile
        objectName: "profileCard"
        width: page.columnWidth
        radius: 20
        implicitHeight: Math.max(68, textBlock.implicitHeight) + 44

        Item {
            id: avatar
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: 68
            height: 68
            Accessible.ignored: true
            Rectangle {
                anchors.centerIn: parent
                width: 60; height: 60; radius: 30
                color: Qt.alpha(Theme.mint, 0.14)
                Text {
                    objectName: "avatarLetter"
                    anchors.centerIn: parent
                    text: look.avatarLetter
                    textFormat: Text.PlainText
                    font: WrenFont.bold(24)
                    color: Theme.mint
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 34
                color: "transparent"
                border.width: 2
                border.color: Qt.alpha(Theme.mint, 0.45)
            }
        }
        Column {
            id: textBlock
            anchors.left: avatar.right
            anchors.leftMargin: 18
            anchors.right: signOut.left
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "profileTitle"
                width: parent.width
                // The address is the user's own: shown as it is, never looked up.
                text: look.email.length > 0 ? look.email : Language.l("Wren account")
                textFormat: Text.PlainText
                font: WrenFont.tracked(WrenFont.bold(19), -0.3)
                color: Theme.text
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Flow {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "accountNumber"
                    height: 20
                    verticalAlignment: Text.AlignVCenter
                    // The number reads left to right in every interface direction.
                    text: Language.l("Account %1").arg("\u2066" + look.number + "\u2069")
                    textFormat: Text.PlainText
                    font: WrenFont.steadyDigits(WrenFont.regular(12))
                    color: Theme.textDim
                }
                // The copy button with the dot that parts it from the sign-in method; the dot shows only
                // while the method follows on the same line (it keeps its room, so the line breaks
                // where it broke with it).
                Row {
                    id: copyGroup
                    height: 20
                    spacing: 8
                    T.AbstractButton {
                        id: copy
                        objectName: "copyNumber"
                        height: 20
                        implicitWidth: copyText.implicitWidth + 16
                        Accessible.role: Accessible.Button
                        Accessible.name: Language.l("Copy")
                        hoverEnabled: true
                        onClicked: look.copyNumber()
                        KitToolTip {
                            text: Language.l("Copy")
                            shown: copy.hovered
                        }
                        contentItem: Text {
                            id: copyText
                            text: Language.l(look.copied ? "Copied" : "Copy")
                            textFormat: Text.PlainText
                            font: WrenFont.regular(11)
                            color: Theme.textDim
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 6
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.hairlineHi
                            FocusRing { target: copy; baseRadius: 6 }
                        }
                    }
                    Item {
                        objectName: "methodDot"
                        width: 3
                        height: 20
                        opacity: methodRow.y === copyGroup.y ? 1 : 0
                        Rectangle {
                            anchors.centerIn: parent
                            width: 3; height: 3; radius: 1.5
                            color: Theme.textFaint
                        }
                    }
                }
                Row {
                    id: methodRow
                    height: 20
                    spacing: 4
                    PhIcon { anchors.verticalCenter: parent.verticalCenter; icon: look.methodIcon; size: 11; color: Theme.textDim }
                    Text {
                        objectName: "signInMethod"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Language.l(look.methodLabel)
                        textFormat: Text.PlainText
                        font: WrenFont.regular(12)
                        color: Theme.textDim
                    }
                }
            }
        }
        WidePillButton {
            id: signOut
            objectName: "signOut"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            solid: false
            enabled: !look.busy
            text: Language.l("Sign out")
            onClicked: look.signOut()
        }
    }

    // ---- set-up ----------------------------------------------------------------------------
    Item { width: 1; height: look.showSetup ? 12 : 0 }
    WideCard {
        objectName: "setupRow"
        visible: look.showSetup
        width: page.columnWidth
        radius: 12
        implicitHeight: Math.max(setupText.implicitHeight, look.setupFailed ? 32 : 0) + 24
        Text {
            id: setupText
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - (retry.visible ? retry.width + 12 : 0)
            text: Language.l(look.setupText)
            textFormat: Text.PlainText
            font: WrenFont.medium(12)
            color: look.setupFailed ? Theme.amber : Theme.textDim
            wrapMode: Text.Wrap
        }
        WidePillButton {
            id: retry
            objectName: "finishSetup"
            visible: look.setupFailed
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            enabled: !look.busy
            text: Language.l(look.setupButton)
            onClicked: look.finishSetup()
        }
    }

    // ---- cards -----------------------------------------------------------------------------
    Item { width: 1; height: 16 }
    Item {
        id: cards
        readonly property bool twoColumns: look.cardsInTwoColumns(page.columnWidth)
        readonly property real columnWidth: twoColumns ? (page.columnWidth - 12) / 2 : page.columnWidth
        objectName: "accountCards"
        width: page.columnWidth
        implicitHeight: twoColumns ? Math.max(devicesCard.height, settingsCard.height + 12 + helpCard.height)
                                   : devicesCard.height + 12 + settingsCard.height + 12 + helpCard.height

        WideCard {
            id: devicesCard
            objectName: "devicesCard"
            width: cards.columnWidth
            implicitHeight: devicesRow.height + 4 + 32
            T.AbstractButton {
                id: devicesRow
                objectName: "devicesRow"
                x: 16
                y: 20
                width: parent.width - 32
                implicitHeight: Math.max(48, devicesText.implicitHeight)
                Accessible.role: Accessible.Button
                Accessible.name: Language.l("Devices")
                onClicked: page.open("devices")
                Keys.onReturnPressed: clicked()
                contentItem: Item {
                    WideIconTile { id: devicesTile; anchors.verticalCenter: parent.verticalCenter; symbol: "devices"; size: 32 }
                    Column {
                        id: devicesText
                        anchors.left: devicesTile.right
                        anchors.leftMargin: 12
                        anchors.right: manage.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            text: Language.l("Devices")
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(13)
                            color: Theme.text
                        }
                        Text {
                            objectName: "devicesLine"
                            width: parent.width
                            text: Language.l(look.devicesLine)
                            textFormat: Text.PlainText
                            font: WrenFont.regular(12)
                            color: Theme.textDim
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        id: manage
                        anchors.right: chevron.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: Language.l("Manage")
                        textFormat: Text.PlainText
                        font: WrenFont.regular(12)
                        color: Theme.textDim
                    }
                    PhIcon { id: chevron; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; icon: "caret"; size: 11; color: Theme.textFaint }
                }
                background: FocusRing { target: devicesRow }
            }
        }

        AccountListCard {
            id: settingsCard
            objectName: "settingsCard"
            x: cards.twoColumns ? cards.columnWidth + 12 : 0
            y: cards.twoColumns ? 0 : devicesCard.height + 12
            width: cards.columnWidth
            title: "Settings"
            AccountRowButton {
                id: languageRow
                objectName: "languageRow"
                symbol: "globe"
                title: "Language"
                value: look.languageName
                run: () => languagePopup.visible ? languagePopup.close() : languagePopup.open()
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
            Hairline { width: parent.width }
            AccountRowButton {
                objectName: "protectionRow"
                symbol: "shield"
                title: "Protection settings"
                run: () => look.showProtection()
            }
        }

        AccountListCard {
            id: helpCard
            objectName: "helpCard"
            x: settingsCard.x
            y: settingsCard.y + settingsCard.height + 12
            width: cards.columnWidth
            title: "Help & information"
            AccountRowButton {
                objectName: "helpRow"
                symbol: "help"
                title: "Help"
                value: look.supportAddress
                run: () => look.openHelp()
            }
            Hairline { width: parent.width }
            AccountRowButton {
                objectName: "privacyRow"
                symbol: "lock"
                title: "Privacy policy"
                run: () => look.openPrivacy()
            }
            Hairline { width: parent.width }
            AccountRowButton {
                objectName: "termsRow"
                symbol: "file"
                title: "Terms of service"
                run: () => look.openTerms()
            }
            Hairline { width: parent.width }
            AccountRowButton {
                objectName: "licensesRow"
                symbol: "file"
                title: "Open source licenses"
                run: () => page.open("licenses")
            }
        }
    }

    // ---- footer ----------------------------------------------------------------------------
    Item { width: 1; height: 20 }
    Item {
        objectName: "accountFooter"
        x: 4
        width: page.columnWidth - 8
        implicitHeight: Math.max(versionLine.implicitHeight, resetButton.implicitHeight)
        Text {
            id: versionLine
            objectName: "versionLine"
            anchors.left: parent.left
            anchors.right: resetButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: Language.l("Wren VPN %1 · Wren Secure").arg(look.versionText)
            textFormat: Text.PlainText
            font: WrenFont.regular(11)
            color: Theme.textFaint
            elide: Text.ElideRight
        }
        T.AbstractButton {
            id: resetButton
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            objectName: "resetThisComputer"
            anchors.right: deleteButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            topPadding: 6
            bottomPadding: 6
            Accessible.role: Accessible.Button
            Accessible.name: resetText.text
            onClicked: look.askReset()
            contentItem: Text {
                id: resetText
                text: Language.l("Reset Wren VPN on this computer")
                textFormat: Text.PlainText
                font: WrenFont.medium(12)
                color: Theme.textDim
            }
            background: FocusRing { target: resetButton }
        }
        T.AbstractButton {
            id: deleteButton
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            objectName: "deleteAccount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            topPadding: 6
            bottomPadding: 6
            Accessible.role: Accessible.Button
            Accessible.name: deleteText.text
            onClicked: look.deleteAccount()
            contentItem: Text {
                id: deleteText
                text: Language.l("Delete account")
                textFormat: Text.PlainText
                font: WrenFont.semibold(12)
                color: Theme.rose
            }
            background: FocusRing { target: deleteButton }
        }
    }

    FullPage {
        objectName: "resetConfirmation"
        presented: look.showReset
        onDismissed: look.cancelReset()
        page: Component {
            NoticePage {
                objectName: "resetNotice"
                anchors.fill: parent
                title: "Reset Wren VPN on this computer?"
                message: "Wren signs out and removes its settings, saved sign-in and VPN configuration from this computer. It then opens as new."
                footnote: look.resetError
                primaryLabel: "Reset"
                primaryRun: () => look.confirmReset()
                secondaryLabel: "Cancel"
                secondaryRun: () => look.cancelReset()
                onClose: () => look.cancelReset() // qmllint disable
                destructive: true
                busy: look.resetting
            }
        }
    }
}
