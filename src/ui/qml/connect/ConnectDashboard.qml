// The connect page's dashboard: the centre column (status, orb, location menu, connected time, pause
// line) and the side column (quick locations, connection card, quick switches), side by side from
// 760 points wide with a hairline between them, else stacked in one scrolling column.
import QtQuick
import QtQuick.Templates as T
import Wren.Ui

Rectangle {
    id: dash

    required property ModelAdapter adapter
    /// The page is on screen: the watch, the timers and the rates run.
    property bool active: visible
    readonly property bool wide: width >= 760
    readonly property real orbDiameter: !wide ? 160 : (height < 560 ? 168 : 210)
    readonly property alias look: centreLook
    readonly property alias side: sideLook
    signal detailsRequested()

    objectName: "dashboard"
    color: Theme.base

    // Both live as long as the dashboard: a layout change rebuilds neither, so the other-VPN watch
    // keeps running across it.
    ConnectLook {
        id: centreLook
        adapter: dash.adapter
        active: dash.active
    }
    DashboardSideLook {
        id: sideLook
        adapter: dash.adapter
        active: dash.active
    }

    component Centre: Column {
        id: centre
        required property ConnectLook look
        property real orb: 210
        /// The pause line keeps its room while it shows nothing (the wide layout, where the column
        /// stands centred and must not jump); the stacked layout drops it, so the side column's
        /// heading comes into a default-sized window.
        property bool keepPauseRoom: true
        spacing: 20
        topPadding: 24
        bottomPadding: 24
        StatusText {
            width: centre.width - 48
            anchors.horizontalCenter: parent.horizontalCenter
            look: centre.look
            height: Math.max(88, implicitHeight)
        }
        ConnectOrb {
            id: orb
            objectName: centre.visible ? "orb" : "hiddenOrb"
            anchors.horizontalCenter: parent.horizontalCenter
            diameter: centre.orb
            kind: centre.look.orbKind
            run: () => centre.look.toggle()
            KitToolTip {
                objectName: "orbTip"
                text: Language.l(centre.look.orbHelp)
                shown: orb.hovered
            }
        }
        LocationMenu {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 300
            look: centre.look
        }
        Text {
            objectName: "connectedLine"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 16
            text: centre.look.connectedLine
            textFormat: Text.PlainText
            font: WrenFont.steadyDigits(WrenFont.regular(12))
            color: Theme.textDim
        }
        PauseLine {
            visible: centre.keepPauseRoom || centre.look.canPause
            anchors.horizontalCenter: parent.horizontalCenter
            height: 44
            look: centre.look
        }
    }

    component Side: Column {
        id: sideColumn
        required property DashboardSideLook side
        signal detailsRequested()
        spacing: 12
        Text {
            objectName: "locationsHeading"
            leftPadding: 4
            text: Language.l("Locations")
            textFormat: Text.PlainText
            font: WrenFont.semibold(12)
            color: Theme.textDim
        }
        QuickLocations { width: sideColumn.width; side: sideColumn.side }
        // The card is made from its file the first time it shows (connected), then kept.
        Loader {
            width: sideColumn.width
            active: sideColumn.side.cardShown || item !== null
            visible: sideColumn.side.cardShown
            Component.onCompleted: setSource(Qt.resolvedUrl("ConnectionCard.qml"),
                                             { side: Qt.binding(() => sideColumn.side) })
            onLoaded: item.detailsRequested.connect(sideColumn.detailsRequested) // qmllint disable
        }
        QuickSwitches { width: sideColumn.width; side: sideColumn.side }
    }

    // Only the arrangement shown is built (the hidden one would cost the first frame its views); the
    // view-models above outlive a layout change, so the page's watches keep running across it.
    Loader {
        anchors.fill: parent
        active: dash.wide
        visible: active
        sourceComponent:
    Item {
        id: wideLayout
        objectName: "wideLayout"
        anchors.fill: parent
        visible: dash.wide // qmllint disable unqualified
        Flickable {
            id: centreScroll
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: rule.left }
            contentHeight: Math.max(height, centreColumn.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            // A column cut at the edge shows that it scrolls.
            T.ScrollIndicator.vertical: KitScrollIndicator {}
            Centre {
                id: centreColumn
                width: centreScroll.width
                y: Math.max(0, (centreScroll.height - implicitHeight) / 2)
                orb: dash.orbDiameter // qmllint disable unqualified
                look: centreLook // qmllint disable unqualified
            }
        }
        Rectangle {
            id: rule
            anchors { top: parent.top; bottom: parent.bottom; right: sideScroll.left }
            width: 1
            color: Theme.hairline
        }
        Flickable {
            id: sideScroll
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: 330
            contentHeight: sideColumnItem.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            // A column cut at the edge shows that it scrolls.
            T.ScrollIndicator.vertical: KitScrollIndicator {}
            Side {
                id: sideColumnItem
                x: 16; y: 16
                width: sideScroll.width - 32
                side: sideLook // qmllint disable unqualified
                onDetailsRequested: dash.detailsRequested() // qmllint disable unqualified
            }
        }
    }

    }

    Loader {
        anchors.fill: parent
        active: !dash.wide
        visible: active
        sourceComponent:
    Flickable {
        id: stackedLayout
        objectName: "stackedLayout"
        anchors.fill: parent
        visible: !dash.wide // qmllint disable unqualified
        contentHeight: stacked.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A column cut at the edge shows that it scrolls.
        T.ScrollIndicator.vertical: KitScrollIndicator {}
        Column {
            id: stacked
            y: 16
            width: stackedLayout.width
            spacing: 24
            Centre {
                width: parent.width
                orb: 160
                topPadding: 48
                keepPauseRoom: false
                look: centreLook // qmllint disable unqualified
            }
            Side {
                width: Math.min(460, parent.width - 32)
                anchors.horizontalCenter: parent.horizontalCenter
                side: sideLook // qmllint disable unqualified
                onDetailsRequested: dash.detailsRequested() // qmllint disable unqualified
            }
        }
    }
    }
}
