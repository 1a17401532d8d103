// The account tab's list look, a scrolling column at most 820 points wide: the page title; signed in,
// the identity rows, the "Devices" section and "Your devices"; signed out, the sign-in card. Then the
// "Help & information" rows, and signed in the sign-out button. "Your devices", "Your data" and the
// licences row push their page over the column; its close button or Escape closes it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: page

    property ModelAdapter adapter: null
    /// The pushed page: "", "devices", "data" or "licenses".
    property string pushed: ""

    readonly property AccountListLook look: AccountListLook { adapter: page.adapter }
    readonly property SignInLook signIn: page.adapter && page.adapter.signInLook ? page.adapter.signInLook : idleSignIn
    SignInLook { id: idleSignIn }

    objectName: "account_list"
    color: Theme.base

    function push(name) { page.pushed = name }
    // A help row pushes its page or opens its address.
    function open(entry) {
        if (entry.push.length > 0) page.push(entry.push)
        else page.look.openRow(entry.key)
    }
    function pop() { page.pushed = "" }

    onVisibleChanged: if (!visible) page.pop()

    Flickable {
        anchors.fill: parent
        visible: page.pushed === ""
        contentWidth: width
        contentHeight: column.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: Math.max(0, Math.min(820, page.width - 16))
            x: (page.width - width) / 2
            spacing: 0

            ListPageTitle { width: column.width; text: "Account" }
            IdentityRows {
                visible: page.look.signedIn
                width: column.width
                look: page.look
                adapter: page.adapter
            }
            ListSection { visible: page.look.signedIn; width: column.width; title: "Devices" }
            ListRow {
                objectName: "account_devices"
                visible: page.look.signedIn
                width: column.width
                title: "Your devices"
                iconName: "devices"
                sub: page.look.devicesSub
                verbatimSub: true
                run: () => page.push("devices")
            }
            Item {
                visible: !page.look.signedIn
                width: column.width
                height: signInCard.height
                Panel {
                    id: signInCard
                    objectName: "signInCard"
                    x: 16
                    width: parent.width - 32
                    Column {
                        width: parent.width
                        Text {
                            width: parent.width
                            text: Language.l("Sign in to Wren")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: WrenFont.semibold(16)
                            color: Theme.text
                        }
                        Text {
                            width: parent.width
                            text: Language.l("Your plan and devices follow your account.")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: WrenFont.caption
                            color: Theme.textDim
                        }
                        Item { width: 1; height: 16 }
                        BrowserSignInButtons { width: parent.width; look: page.signIn }
                        Item { width: 1; height: 12 }
                        LegalLinks { width: parent.width; look: page.signIn }
                    }
                }
            }
            ListSection { width: column.width; title: "Help & information" }
            HelpRow { width: column.width; entry: page.look.helpRows[0]; tapped: e => page.open(e) }
            ListDivider { width: column.width }
            HelpRow { width: column.width; entry: page.look.helpRows[1]; tapped: e => page.open(e) }
            ListDivider { width: column.width }
            HelpRow { width: column.width; entry: page.look.helpRows[2]; tapped: e => page.open(e) }
            ListDivider { width: column.width }
            HelpRow { width: column.width; entry: page.look.helpRows[3]; tapped: e => page.open(e) }
            ListDivider { width: column.width }
            HelpRow { width: column.width; entry: page.look.helpRows[4]; tapped: e => page.open(e) }
            Item { width: 1; height: page.look.signedIn ? 24 : 0 }
            T.AbstractButton {
                id: signOut
                objectName: "account_sign_out"
                visible: page.look.signedIn
                x: Metrics.listGutter
                width: column.width - 2 * Metrics.listGutter
                implicitHeight: Math.max(52, signOutLabel.implicitHeight + 16)
                enabled: !page.look.busy
                Accessible.role: Accessible.Button
                Accessible.name: signOutLabel.text
                onClicked: page.look.signOut()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        PhIcon { anchors.verticalCenter: parent.verticalCenter; icon: "signOut"; size: 20; color: Theme.text }
                        Text {
                            id: signOutLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: Language.l("Sign out")
                            textFormat: Text.PlainText
                            font: WrenFont.semibold(16)
                            color: Theme.text
                        }
                    }
                }
                background: Rectangle {
                    radius: Metrics.radiusMd
                    color: Theme.surface
                    FocusRing { target: signOut; baseRadius: Metrics.radiusMd }
                }
            }
            Item { width: 1; height: 32 }
        }
    }
    // A help row: with a page to push, a list row with its chevron; with an address to open, the row
    // without one, the whole of it taking the tap.
    component HelpRow: Item {
        id: helpRow
        required property var entry
        property var tapped: null
        objectName: helpRow.entry.objectName
        implicitHeight: rowBody.implicitHeight
        function tap() {
            const handler = helpRow.tapped
            if (typeof handler === "function") handler(helpRow.entry)
        }
        Rectangle { anchors.fill: parent; color: Theme.surface; visible: opener.down }
        ListRow {
            id: rowBody
            width: helpRow.width
            title: helpRow.entry.title
            iconName: helpRow.entry.icon
            sub: helpRow.entry.sub
            verbatimSub: true
            run: helpRow.entry.chevron ? () => helpRow.tap() : null
        }
        T.AbstractButton {
            id: opener
            anchors.fill: parent
            visible: !helpRow.entry.chevron
            Accessible.role: Accessible.Button
            Accessible.name: Language.l(helpRow.entry.title)
            onClicked: helpRow.tap()
            background: FocusRing { target: opener }
        }
    }

    // The pushed pages; each push makes its page afresh.
    Repeater {
        model: page.pushed === "devices" ? 1 : 0
        DevicesView { width: page.width; height: page.height; focus: true; adapter: page.adapter; dismiss: () => page.pop() }
    }
    Repeater {
        model: page.pushed === "data" ? 1 : 0
        YourDataView { width: page.width; height: page.height; focus: true; adapter: page.adapter; dismiss: () => page.pop() }
    }
    Repeater {
        model: page.pushed === "licenses" ? 1 : 0
        LicensesView { width: page.width; height: page.height; focus: true; dismiss: () => page.pop() }
    }
}
