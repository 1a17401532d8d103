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

    objectName: "accountPage"

    function push(name) { page.pushed = name }
    function pop() { page.pushed = "" }

    onSignedInChanged: if (page.pushed === "devices") page.pop()

    Loader {
        anchors.fill: parent
        visible: page.pushed === ""
        sourceComponent: page.signedIn ? signedInPage : signedOutPage
    }
    Component {
        id: signedInPage
        MacAccountView { adapter: page.adapter; push: name => page.push(name) }
    }
    Component {
        id: signedOutPage
        AccountTabView { adapter: page.adapter; push: name => page.push(name) }
    }

    Loader {
        objectName: "pushedPage"
        anchors.fill: parent
        active: page.pushed !== ""
        sourceComponent: page.pushed === "devices" ? devicesPage : licensesPage
        focus: true
    }
    Component {
        id: devicesPage
        DevicesView { adapter: page.adapter; dismiss: () => page.pop() }
    }
    Component {
        id: licensesPage
        LicensesView { dismiss: () => page.pop() }
    }
}
