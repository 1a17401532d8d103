// A full-window notice that must be answered: the brand at the top, the title and message, one main
// action and an optional second one, an optional footnote, and an optional close control. English
// texts pass through the text lookup. The page keeps no state and never dismisses itself.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Wren.Ui

PageScroll {
    id: notice

    required property string title
    required property string message
    required property string primaryLabel
    /// Run once per press of the main button.
    property var primaryRun: null
    /// No second button while empty.
    property string secondaryLabel: ""
    property var secondaryRun: null
    property string footnote: ""
    /// When set, the top bar shows a close control that calls it (unless busy).
    property var onClose: null
    /// The main button is drawn as a destructive action.
    property bool destructive: false
    /// An action runs: the buttons are disabled and the close control ignores presses.
    property bool busy: false

    sideInset: 20
    bottomInset: 24

    function call(handler) {
        if (typeof handler === "function") handler()
    }

    RowLayout {
        objectName: "topBar"
        Layout.fillWidth: true
        Layout.topMargin: 8
        // As tall as what it holds: the lockup alone, or the 44-point close control beside it.
        Layout.preferredHeight: close.visible ? 44 : lockup.implicitHeight
        BrandLockup { id: lockup }
        Item { Layout.fillWidth: true }
        T.AbstractButton {
            id: close
            objectName: "close"
            visible: typeof notice.onClose === "function"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: Language.l("Close")
            onClicked: if (!notice.busy) notice.call(notice.onClose)
            contentItem: Item { PhIcon { anchors.centerIn: parent; icon: "close"; size: 16; color: Theme.text } }
            background: FocusRing { target: close }
        }
    }
    Item { objectName: "topSpacer"; Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: Language.l(notice.title)
        textFormat: Text.PlainText
        font: WrenFont.headline
        color: Theme.text
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "message"
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: Language.l(notice.message)
        textFormat: Text.PlainText
        font: WrenFont.body
        color: Theme.textDim
        wrapMode: Text.Wrap
    }
    Item { objectName: "bottomSpacer"; Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    SolidButton {
        objectName: "primary"
        Layout.fillWidth: true
        text: Language.l(notice.primaryLabel)
        tint: notice.destructive ? Theme.rose : Theme.mint
        ink: notice.destructive ? "#ffffff" : (Theme.dark ? Theme.controlInk : "#ffffff")
        enabled: !notice.busy
        onClicked: notice.call(notice.primaryRun)
    }
    GhostButton {
        objectName: "secondary"
        visible: notice.secondaryLabel !== ""
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: Language.l(notice.secondaryLabel)
        tint: Theme.text
        enabled: !notice.busy
        onClicked: notice.call(notice.secondaryRun)
    }
    Text {
        objectName: "footnote"
        visible: notice.footnote !== ""
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: Language.l(notice.footnote)
        textFormat: Text.PlainText
        font: WrenFont.caption
        color: Theme.textFaint
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
