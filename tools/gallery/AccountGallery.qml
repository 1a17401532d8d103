// The account and devices pages in the current appearance, without a model: the signed-out account
// tab in two columns and in one, the signed-in page's frame in two columns of cards and in one, the
// devices page while its list loads, the device-limit page before its list arrives, the licences
// page, and the your-data page. The tests draw the same pages over models in each state.
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1900
    height: 1462
    visible: false
    title: "Wren the account and devices pages"
    color: Theme.base

    component Caption: Text {
        textFormat: Text.PlainText
        font: WrenFont.micro
        color: Theme.textFaint
    }
    component Frame: Rectangle {
        default property alias content: holder.data
        property string caption
        color: Theme.base
        border.width: 1
        border.color: Theme.hairline
        clip: true
        Caption { x: 6; y: 4; text: parent.caption; z: 2 }
        Item {
            id: holder
            anchors.fill: parent
            anchors.topMargin: 18
        }
    }

    Column {
        x: 12; y: 12
        spacing: 12
        Row {
            spacing: 12
            Frame {
                caption: "Account tab, signed out, two columns"
                width: 800; height: 470
                AccountTabView { anchors.fill: parent; adapter: null }
            }
            Frame {
                caption: "Account tab, one column"
                width: 420; height: 470
                AccountTabView { anchors.fill: parent; adapter: null }
            }
            Frame {
                caption: "Devices, loading"
                width: 420; height: 470
                DevicesView { anchors.fill: parent; adapter: null; loadOnShow: false }
            }
        }
        Row {
            spacing: 12
            Frame {
                caption: "Account page, cards in two columns"
                width: 760; height: 470
                WideAccountView { anchors.fill: parent; adapter: null }
            }
            Frame {
                caption: "Account page, one column"
                width: 420; height: 470
                WideAccountView { anchors.fill: parent; adapter: null }
            }
            Frame {
                caption: "Device limit, list not loaded"
                width: 340; height: 470
                DeviceLimitView { anchors.fill: parent; adapter: null; loadOnShow: false }
            }
            Frame {
                caption: "Open source licenses"
                width: 330; height: 470
                LicensesView { anchors.fill: parent }
            }
        }
        Row {
            spacing: 12
            Frame {
                caption: "Your data"
                width: 420; height: 470
                YourDataView { anchors.fill: parent; adapter: null }
            }
        }
    }
}
