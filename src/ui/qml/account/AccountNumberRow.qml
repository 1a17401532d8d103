// The labelled account-number row of the account tab's identity card: the caption, the number (left
// to right in every interface direction, never looked up) and a "Copy" button that copies its digits
// and reads "Copied" for a moment.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: row

    /// The number as shown, normally grouped; may be empty.
    property string number
    property ModelAdapter adapter: null
    readonly property NumberRowLook look: numberLook

    objectName: "accountNumberRow"
    implicitWidth: 320
    implicitHeight: Math.max(48, texts.implicitHeight)

    NumberRowLook {
        id: numberLook
        adapter: row.adapter
        number: row.number
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: copy.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: Language.l("Account number")
            textFormat: Text.PlainText
            font: WrenFont.caption
            color: Theme.textFaint
            elide: Text.ElideRight
        }
        Text {
            objectName: "accountNumberText"
            width: parent.width
            text: numberLook.isolated
            textFormat: Text.PlainText
            font: WrenFont.steadyDigits(WrenFont.bodyMedium)
            color: Theme.text
            elide: Text.ElideRight
        }
    }

    T.AbstractButton {
        id: copy
        objectName: "copyAccountNumber"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(48, implicitContentHeight)
        leftPadding: 12
        rightPadding: 12
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Copy account number")
        onClicked: numberLook.copy()
        contentItem: Row {
            spacing: 6
            PhIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: numberLook.copied ? "check" : "copy"
                size: 12
                color: numberLook.copied ? Theme.mint : Theme.text
            }
            Text {
                objectName: "copyLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l(numberLook.copied ? "Copied" : "Copy")
                textFormat: Text.PlainText
                font: WrenFont.semibold(WrenFont.label.pixelSize / WrenFont.scale)
                color: numberLook.copied ? Theme.mint : Theme.text
            }
        }
        background: Item {
            FocusRing { target: copy; baseRadius: 8 }
        }
    }
}
