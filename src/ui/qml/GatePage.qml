// A full-window gate that blocks the app until its one action is taken: the brand mark, a tinted
// badge, the title and message, an optional highlighted detail line, the action and a footnote. The
// free height divides one third above the content and two thirds below. English texts pass through
// the text lookup; the page keeps no state and never dismisses itself.
import QtQuick
import QtQuick.Layouts
import Wren.Ui

PageScroll {
    id: gate

    /// Short label above the title (callers write it in capitals).
    required property string badge
    /// The badge's text, fill (at 12 %) and outline (at 28 %).
    required property color badgeTint
    required property string title
    required property string message
    /// One highlighted line under the message; none while empty.
    property string detail: ""
    required property string actionLabel
    /// Run once per press of the button.
    property var actionRun: null
    /// The action's work runs: the button waits.
    property bool busy: false
    required property string footnote

    sideInset: 32

    Item { objectName: "topSpacer"; Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    BrandMark {
        objectName: "mark"
        Layout.alignment: Qt.AlignHCenter // qmllint disable
        Layout.preferredWidth: 52
        Layout.preferredHeight: 41
        color: Theme.mint
        Accessible.ignored: true
    }
    Rectangle {
        objectName: "badge"
        Layout.alignment: Qt.AlignHCenter // qmllint disable
        Layout.topMargin: 16
        implicitWidth: badgeText.implicitWidth + 24
        implicitHeight: badgeText.implicitHeight + 16
        radius: height / 2
        color: Qt.alpha(gate.badgeTint, 0.12)
        border.width: 1
        border.color: Qt.alpha(gate.badgeTint, 0.28)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: Language.l(gate.badge)
            textFormat: Text.PlainText
            font: WrenFont.tracked(WrenFont.bold(10), 1)  // micro (10) in its bold weight
            color: gate.badgeTint
        }
    }
    Text {
        objectName: "title"
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: Language.l(gate.title)
        textFormat: Text.PlainText
        font: WrenFont.semibold(32)
        color: Theme.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "message"
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: Language.l(gate.message)
        textFormat: Text.PlainText
        font: WrenFont.body
        color: Theme.textDim
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    // Selectable: it may hold an address for the user to copy.
    TextEdit {
        objectName: "detail"
        visible: gate.detail !== ""
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: Language.l(gate.detail)
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        activeFocusOnPress: false
        font: WrenFont.medium(12)  // label (12) in its medium weight
        color: Theme.mint
        wrapMode: TextEdit.Wrap
        horizontalAlignment: TextEdit.AlignHCenter
    }
    SolidButton {
        objectName: "action"
        Layout.fillWidth: true
        Layout.topMargin: 28
        text: Language.l(gate.actionLabel)
        enabled: !gate.busy
        onClicked: {
            const handler = gate.actionRun
            if (typeof handler === "function") handler()
        }
    }
    Text {
        objectName: "footnote"
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: Language.l(gate.footnote)
        textFormat: Text.PlainText
        font: WrenFont.label
        color: Theme.textFaint
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item { objectName: "bottomSpacer1"; Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
    Item { objectName: "bottomSpacer2"; Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }
}
