// The list look's identity block: who is signed in (the e-mail, else "Wren account") over the sign-in
// method with its mark, a divider, the account-number row, and while no tunnel plan is saved a divider
// and the set-up row (dim while it runs; amber with "Finish setup" once it failed).
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: rows

    required property AccountListLook look
    property ModelAdapter adapter: null

    objectName: "account_identity_rows"
    spacing: 0

    Item {
        objectName: "account_identity"
        width: rows.width
        height: Math.max(Metrics.listRowHeight, identityText.implicitHeight + 20)
        PhIcon {
            x: Metrics.listGutter + (Metrics.listIconColumn - 24) / 2
            anchors.verticalCenter: parent.verticalCenter
            icon: "tabAccount"
            size: 24
            color: Theme.textDim
        }
        Column {
            id: identityText
            x: Metrics.listGutter + Metrics.listIconColumn + Metrics.listIconGap
            width: parent.width - x - Metrics.listGutter
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "account_identity_name"
                width: parent.width
                // An address is the account's own text, shown as it is, cut in the middle to two lines.
                text: rows.look.identityNameIsEmail
                      ? rows.look.fittedAddress(rows.look.identityName, font, width, 2)
                      : Language.l(rows.look.identityName)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                font: WrenFont.semibold(16)
                color: Theme.text
            }
            Row {
                spacing: 6
                PhIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: rows.look.identityMark.length > 0
                    icon: rows.look.identityMark === "google" ? "globe" : "key"
                    size: rows.look.identityMark === "google" ? 12 : 11
                    color: Theme.textDim
                }
                Text {
                    objectName: "account_identity_method"
                    text: Language.l(rows.look.methodLabel)
                    textFormat: Text.PlainText
                    font: WrenFont.caption
                    color: Theme.textFaint
                }
            }
        }
    }
    ListDivider { width: rows.width }
    NumberRow {
        width: rows.width
        adapter: rows.adapter
        number: rows.look.number
    }
    ListDivider { width: rows.width; visible: rows.look.showSetup }
    // The set-up row: the phone icon, the title (dim while set-up runs, amber once it failed) and,
    // once it failed, "Finish setup".
    Item {
        objectName: "account_setup_row"
        readonly property string title: rows.look.setupText
        visible: rows.look.showSetup
        width: rows.width
        height: Math.max(Metrics.listRowHeight, setupTitle.implicitHeight + 20)
        PhIcon {
            x: Metrics.listGutter + (Metrics.listIconColumn - 24) / 2
            anchors.verticalCenter: parent.verticalCenter
            icon: "phone"
            size: 24
            color: Theme.textDim
        }
        Text {
            id: setupTitle
            x: Metrics.listGutter + Metrics.listIconColumn + Metrics.listIconGap
            width: (finish.visible ? finish.x - 12 : parent.width - Metrics.listGutter) - x
            anchors.verticalCenter: parent.verticalCenter
            text: rows.look.setupText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: WrenFont.body
            color: rows.look.setupFailed ? Theme.amber : Theme.textDim
        }
        T.AbstractButton {
            id: finish
            objectName: "account_finish_setup"
            visible: rows.look.setupFailed
            anchors.right: parent.right
            anchors.rightMargin: Metrics.listGutter
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: finishLabel.implicitWidth
            implicitHeight: 48
            enabled: !rows.look.busy
            Accessible.role: Accessible.Button
            Accessible.name: finishLabel.text
            onClicked: rows.look.finishSetup()
            contentItem: Text {
                id: finishLabel
                text: Language.l(rows.look.setupButton)
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font: WrenFont.semibold(14)
                color: Theme.mint
            }
            background: FocusRing { target: finish }
        }
    }
}
