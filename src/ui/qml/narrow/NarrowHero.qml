// The narrow connect screen's status block: the title, the sub-line (a failure card when failed), the
// offer of another location, the address line (phone column), and the orb or, where room is short,
// the pill. `tablet`, `wide`, `availableWidth` and `leading` are the column's.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: hero

    required property NarrowConnectLook look
    property bool tablet: false
    property bool wide: false
    property real availableWidth: 0
    property bool leading: false
    readonly property var info: hero.look.heroFor(hero.tablet, hero.wide, hero.availableWidth, hero.leading)

    spacing: 8
    topPadding: 8
    bottomPadding: 8

    Text {
        width: hero.width
        text: Language.l(hero.info.title ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: hero.leading ? Text.AlignLeft : Text.AlignHCenter
        font: hero.info.compact ? WrenFont.headline : WrenFont.display
        color: Theme.text
    }
    Text {
        width: hero.width
        visible: !hero.info.failed && (hero.info.detail ?? "").length > 0
        text: Language.l(hero.info.detail ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: hero.leading ? Text.AlignLeft : Text.AlignHCenter
        font: WrenFont.caption
        color: Theme.textDim
    }
    Rectangle {
        width: hero.width
        visible: hero.info.failed ?? false
        height: visible ? failure.implicitHeight + 24 : 0
        radius: Metrics.radiusMd
        color: Theme.surface
        Column {
            id: failure
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 10
            Row {
                spacing: 12
                width: failure.width
                PhIcon { icon: "shield"; size: 16; color: Theme.amber }
                Text {
                    width: failure.width - 28
                    text: Language.l(hero.info.detail ?? "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: WrenFont.label
                    color: Theme.text
                }
            }
            SolidButton {
                width: failure.width
                visible: hero.info.offerFailure ?? false
                text: Language.l("Try {0}").split("{0}").join(hero.info.offer ?? "")
                tint: Theme.controlFill
                ink: Theme.controlInk
                onClicked: hero.look.takeOffer()
            }
        }
    }
    GhostButton {
        visible: !(hero.info.offerFailure ?? false) && (hero.info.offer ?? "").length > 0
        anchors.horizontalCenter: hero.leading ? undefined : parent.horizontalCenter
        text: Language.l("Try {0}").split("{0}").join(hero.info.offer ?? "")
        onClicked: hero.look.takeOffer()
    }
    T.AbstractButton {
        objectName: "home_ip_line"
        visible: hero.info.addressLine ?? false
        width: hero.width
        height: visible ? 44 : 0
        Accessible.role: Accessible.Button
        Accessible.name: Language.l("View connection details")
        onClicked: hero.look.showDetails = true
        contentItem: Row {
            spacing: 8
            leftPadding: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l(hero.look.addressTitle)
                textFormat: Text.PlainText
                font: WrenFont.label
                color: Theme.textDim
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Language.l(hero.look.address)
                textFormat: Text.PlainText
                font: WrenFont.steadyDigits(WrenFont.semibold(13))
                color: Theme.text
            }
            ListChevron { anchors.verticalCenter: parent.verticalCenter }
        }
    }
    ConnectPill {
        visible: hero.info.compact ?? false
        width: hero.width
        kind: hero.look.shownKind
        paused: hero.look.paused
        run: () => hero.look.toggle()
    }
    Item {
        visible: !(hero.info.compact ?? false)
        width: hero.width
        height: visible ? orb.height + 40 : 0
        ConnectOrb {
            id: orb
            anchors.centerIn: parent
            diameter: hero.info.diameter ?? 200
            kind: hero.look.shownKind
            paused: hero.look.paused
            run: () => hero.look.toggle()
        }
    }
}
