// The list-style account-number row: an id-card icon, "Account number" over the number (shown as it
// is, left to right in every interface direction) and a 48-point copy icon that copies the digits and
// turns into a mint check for a moment. The copy button lies over the row's trailing slot, which
// keeps its room; the row itself takes no press.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Item {
    id: row

    /// The number as shown, normally grouped; may be empty.
    property string number
    property ModelAdapter adapter: null
    readonly property NumberRowLook look: numberLook

    objectName: "numberRow"
    implicitWidth: listRow.implicitWidth
    implicitHeight: listRow.implicitHeight

    NumberRowLook {
        id: numberLook
        adapter: row.adapter
        number: row.number
    }

    ListRow {
        id: listRow
        width: parent.width
        title: "Account number"
        iconName: "idCard"
        sub: numberLook.isolated
        verbatimSub: true
        subTint: Theme.textDim
        trailing: Component {
            Item {
                width: 48
                height: 48
            }
        }
    }

    T.AbstractButton {
        id: copy
        objectName: "copyNumberIcon"
        anchors.right: parent.right
        anchors.rightMargin: Metrics.listGutter
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("Copy account number")
        onClicked: numberLook.copy()
        contentItem: Item {
            PhIcon {
                objectName: "copyGlyph"
                anchors.centerIn: parent
                icon: numberLook.copied ? "check" : "copy"
                size: 20
                color: numberLook.copied ? Theme.mint : Theme.textDim
            }
        }
        background: Item {
            FocusRing { target: copy; baseRadius: 8 }
        }
    }
}
