// The narrow connect screen's status block: the title, the sub-line (a failure card when failed), the
// offer of another location, the address line (phone column), and the orb or, where room is short,
// the pill. `form` names the column the hero stands in; its texts and sizes are the look's for that
// column, recomputed with the model.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Column {
    id: hero

    required property NarrowConnectLook look
    /// "phone", "quiet", "regular", "wide" or "new".
    property string form: "quiet"
    readonly property bool leading: hero.form === "phone"
    readonly property var info: hero.look.heroes[hero.form] ?? ({})
    /// The new look: the title on one line (shrinking to 0.8 before it is cut) unless compact, and a
    /// centred line in place of the sub-line.
    readonly property bool newLook: (hero.info.newLook ?? false)

    spacing: 8
    topPadding: 8
    bottomPadding: 8

    Text {
        objectName: "home_hero_title"
        width: hero.width
        text: Language.l(hero.info.title ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: hero.newLook && !(hero.info.compact ?? false) ? 1 : 1000
        fontSizeMode: hero.newLook ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: Math.max(1, Math.floor(WrenFont.display.pixelSize * 0.8))
        minimumPointSize: Math.max(1, Math.floor(WrenFont.display.pointSize * 0.8))
        horizontalAlignment: hero.leading ? Text.AlignLeft : Text.AlignHCenter
        font: WrenFont.tracked(hero.info.compact ? WrenFont.headline : WrenFont.display, hero.newLook ? -0.15 : -0.6)
        color: Theme.text
    }
    Text {
        objectName: "home_hero_detail"
        width: hero.width
        visible: !hero.info.failed && hero.info.line === undefined && (hero.info.detail ?? "").length > 0
        text: Language.l(hero.info.detail ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: hero.leading ? Text.AlignLeft : Text.AlignHCenter
        font: WrenFont.caption
        color: Theme.textDim
    }
    Text {
        objectName: "home_hero_line"
        width: hero.width
        visible: !(hero.info.failed ?? false) && hero.info.line !== undefined
        height: visible ? Math.max(20, implicitHeight - bottomPadding) + bottomPadding : 0
        bottomPadding: 6
        text: Language.l(hero.info.line ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        font: WrenFont.label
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
                    objectName: "home_hero_failure"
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
