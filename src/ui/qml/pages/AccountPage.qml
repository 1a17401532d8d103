// The account section's page in the main window's page area: the account page while signed in, the
// signed-out account tab otherwise. The devices and licences pages are pushed over it and closed by
// their close button or Escape; signing out takes a pushed devices page down with the account page.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Item {
    id: page

    required property ModelAdapter adapter
    required property string title
    /// The pushed page: "", "devices" or "licenses".
    property string pushed: ""

    readonly property bool signedIn: page.adapter !== null && page.adapter.signedIn
    /// A pushed page is up that hides the window's toolbar.
    readonly property bool hidesToolbar: (devicesPage.count > 0 && (devicesPage.itemAt(0) as PushedPage)?.hidesToolbar === true)
                                         || (licensesPage.count > 0 && (licensesPage.itemAt(0) as PushedPage)?.hidesToolbar === true)

    /// The page pushed over the account page while it is up (devices or licences), else null.
    readonly property Item pushedPage: devicesPage.count > 0 ? devicesPage.itemAt(0)
                                                             : (licensesPage.count > 0 ? licensesPage.itemAt(0) : null)

    objectName: "accountPage"

    function push(name) { page.pushed = name }
    function pop() { page.pushed = "" }

    onSignedInChanged: if (page.pushed === "devices") page.pop()

    WideAccountView {
        anchors.fill: parent
        visible: page.signedIn && page.pushed === ""
        adapter: page.adapter
        push: name => page.push(name)
    }
    AccountTabView {
        anchors.fill: parent
        visible: !page.signedIn && page.pushed === ""
        adapter: page.adapter
        push: name => page.push(name)
    }
    // Each push makes the page afresh: its view state starts over and the devices page asks for the
    // list again.
    Repeater {
        id: devicesPage
        model: page.pushed === "devices" ? 1 : 0
        DevicesView {
            width: page.width
            height: page.height
            focus: true
            adapter: page.adapter
            dismiss: () => page.pop()
        }
    }
    Repeater {
        id: licensesPage
        model: page.pushed === "licenses" ? 1 : 0
        LicensesView {
            width: page.width
            height: page.height
            focus: true
            dismiss: () => page.pop()
        }
    }
}
