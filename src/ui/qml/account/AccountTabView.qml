// The account section while signed out: the sign-in card, this computer (two columns only), the
// appearance panel (theme and language) and the help panel, in two columns from 760 points and one
// scrolling column below, which ends with the version line.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    required property ModelAdapter adapter
    property var push: null

    readonly property bool twoColumns: look.tabInTwoColumns(width)

    objectName: "accountTab"
    color: Theme.base

    function open(name) {
        const handler = page.push
        if (typeof handler === "function") handler(name)
    }

    AccountLook {
        id: look
        adapter: page.adapter
    }
    SignInLook {
        id: idleSignIn
    }
    readonly property SignInLook signIn: page.adapter && page.adapter.signInLook ? page.adapter.signInLook : idleSignIn

    Component {
        id: signInCard
        Panel {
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
    }
    Component {
        id: devicePanel
        Panel {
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
    }
    Component {
        id: appearancePanel
        Panel {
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
                    T.Popup {
                        id: languagePopup
                        x: languageRow.width - width
                        y: languageRow.height
                        padding: 0
                        focus: true
                        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
                        background: Rectangle {
                            radius: Metrics.radiusMd
                            color: Theme.surface
                            border.width: 1
                            border.color: Theme.hairlineHi
                        }
                        contentItem: LanguagePickerList {
                            color: "transparent"
                            onPicked: languagePopup.close()
                        }
                    }
                }
            }
        }
    }
    Component {
        id: helpPanel
        Panel {
            objectName: "helpPanel"
            contentInset: 0
            Column {
                x: 16
                width: parent.width - 32
                LinkRow { width: parent.width; title: "Help"; value: look.supportAddress; iconName: "help"; onClicked: look.openHelp() }
                Hairline { x: 46; width: parent.width - 46 }
                LinkRow { width: parent.width; title: "Privacy policy"; iconName: "lock"; onClicked: look.openPrivacy() }
                Hairline { x: 46; width: parent.width - 46 }
                LinkRow { width: parent.width; title: "Terms of service"; iconName: "file"; onClicked: look.openTerms() }
                Hairline { x: 46; width: parent.width - 46 }
                LinkRow { objectName: "licensesRow"; width: parent.width; title: "Open source licenses"; iconName: "code"; onClicked: page.open("licenses") }
            }
        }
    }

    // Two columns: no scrolling, no version line.
    Item {
        objectName: "accountTabTwoColumns"
        visible: page.twoColumns
        anchors.fill: parent
        Row {
            x: 24 + Math.max(0, (parent.width - 920) / 2)
            y: 8
            width: Math.min(parent.width, 920) - 48
            spacing: 20
            Column {
                width: (parent.width - 20) / 2
                Loader { width: parent.width; sourceComponent: signInCard; active: page.twoColumns }
                SectionLabel { label: "This device"; width: parent.width }
                Loader { width: parent.width; sourceComponent: devicePanel; active: page.twoColumns }
            }
            Column {
                width: (parent.width - 20) / 2
                SectionLabel { label: "Appearance"; width: parent.width; topPadding: 0 }
                Loader { width: parent.width; sourceComponent: appearancePanel; active: page.twoColumns }
                SectionLabel { label: "Help & information"; width: parent.width }
                Loader { width: parent.width; sourceComponent: helpPanel; active: page.twoColumns }
            }
        }
    }

    Flickable {
        objectName: "accountTabColumn"
        visible: !page.twoColumns
        anchors.fill: parent
        contentWidth: width
        contentHeight: single.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: single
            width: Math.max(0, Math.min(820, page.width - 16))
            x: (page.width - width) / 2
            Item { width: 1; height: 8 }
            Loader { x: 16; width: parent.width - 32; sourceComponent: signInCard; active: !page.twoColumns }
            SectionLabel { label: "Appearance"; width: parent.width }
            Loader { x: 16; width: parent.width - 32; sourceComponent: appearancePanel; active: !page.twoColumns }
            SectionLabel { label: "Help & information"; width: parent.width }
            Loader { x: 16; width: parent.width - 32; sourceComponent: helpPanel; active: !page.twoColumns }
            Text {
                objectName: "versionLine"
                width: parent.width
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
}
