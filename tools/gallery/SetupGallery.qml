// The set-up and update pages in each of their forms, and every set-up picture at a fixed time, in
// the current appearance.
pragma ComponentBehavior: Bound
import QtQuick
import Wren.Ui

Window {
    id: gallery
    width: 1880
    height: 2600
    visible: false
    title: "Wren set-up pages"
    color: Theme.base

    component Caption: Text {
        font: WrenFont.micro
        color: Theme.textFaint
    }
    // One page in a small window-sized box with its caption.
    component Cell: Column {
        id: cell
        property string caption: ""
        default property alias content: box.data
        spacing: 4
        Caption { text: cell.caption }
        Rectangle {
            id: box
            width: 350
            height: 460
            color: Theme.base
            border.width: 1
            border.color: Theme.hairline
            clip: true
        }
    }

    SetupState { id: moveIdle; step: "move"; showsPage: true }
    SetupState { id: moveMoving; move: "moving" }
    SetupState { id: moveFailed; move: "failed"; installedElsewhere: true }
    SetupState { id: moveOlder; installedElsewhere: true; installedIsOlder: true }
    SetupState { id: moveNewer; installedElsewhere: true }
    SetupState { id: allowWaiting; ext: "waiting"; guide: "networkExtensions" }
    SetupState { id: allowStillOff; ext: "off"; cameBackStillOff: true; guide: "generic" }
    SetupState { id: allowFailed; ext: "failed"; guide: "privacySecurity" }
    SetupState { id: allowRestart; ext: "restart"; guide: "networkExtensions" }
    SetupState { id: allowHelp; ext: "off"; guide: "networkExtensions"; showHelp: true }
    SetupState { id: configMissing; configuration: "missing"; hasTouchID: true }
    SetupState { id: configAsking; configuration: "asking" }
    SetupState { id: configRefused; configuration: "refused" }
    SetupState { id: ready; step: "ready"; showsPage: true; showInstalledNote: true }
    SetupState { id: signIn; step: "signIn"; showInstalledNote: true }
    SetupState { id: done; step: "ready"; finished: true }
    UpdaterState { id: noUpdate }
    UpdaterState { id: updateReady; available: true; showPage: true; version: "2.4.1" }
    UpdaterState { id: updateDownloading; available: true; showPage: true; version: "2.4.1"; installing: true; phase: "downloading"; fraction: 0.424 }
    UpdaterState { id: updateFailed; available: true; showPage: true; version: "2.4.1"; failure: "The download didn\u2019t finish. Check your connection and try again."; retryable: true }
    UpdaterState { id: updatePackage; available: true; showPage: true; version: "2.4.1"; packageManaged: true }
    UpdaterState { id: updatePackageNoBrowser; available: true; showPage: true; version: "2.4.1"; packageManaged: true; unopenedLink: "https://wren.test/download" }

    Flow {
        x: 16
        y: 16
        width: gallery.width - 32
        spacing: 16

        Cell { caption: "Move"; SetupPage { anchors.fill: parent; setup: moveIdle; page: "move"; artPhase: 0.5 } }
        Cell { caption: "Move: moving"; SetupPage { anchors.fill: parent; setup: moveMoving; page: "move"; artPhase: 1.3 } }
        Cell { caption: "Move: failed"; SetupPage { anchors.fill: parent; setup: moveFailed; page: "move"; artPhase: 2.4 } }
        Cell { caption: "Move: installed copy is older"; SetupPage { anchors.fill: parent; setup: moveOlder; page: "move"; artPhase: 0.2 } }
        Cell { caption: "Move: use the installed copy"; SetupPage { anchors.fill: parent; setup: moveNewer; page: "move"; artPhase: 0.2 } }
        Cell { caption: "Allow: waiting (titled list, 2.0 s)"; SetupPage { anchors.fill: parent; setup: allowWaiting; page: "allow"; artPhase: 2.0 } }
        Cell { caption: "Allow: still off (list, 3.75 s)"; SetupPage { anchors.fill: parent; setup: allowStillOff; page: "allow"; artPhase: 3.75 } }
        Cell { caption: "Allow: failed (window form, 3.5 s)"; SetupPage { anchors.fill: parent; setup: allowFailed; page: "allow"; artPhase: 3.5 } }
        Cell { caption: "Allow: restart"; SetupPage { anchors.fill: parent; setup: allowRestart; page: "allow" } }
        Cell { caption: "Allow: allowed confirmation"; SetupPage { anchors.fill: parent; setup: allowWaiting; page: "allow"; allowed: true } }
        Cell { caption: "Allow: help"; AllowStep { anchors.fill: parent; setup: allowHelp; supportAddress: "help@example.org" } }
        Cell { caption: "Configuration (3.0 s)"; SetupPage { anchors.fill: parent; setup: configMissing; page: "configuration"; artPhase: 3.0 } }
        Cell { caption: "Configuration: asking (1.4 s)"; SetupPage { anchors.fill: parent; setup: configAsking; page: "configuration"; artPhase: 1.4 } }
        Cell { caption: "Configuration: refused"; SetupPage { anchors.fill: parent; setup: configRefused; page: "configuration"; artPhase: 0.8 } }
        Cell { caption: "Overlay: ready page with the note and dots"; SetupOverlay { anchors.fill: parent; setup: ready; updater: noUpdate } }
        Cell {
            caption: "Overlay: sign-in dots over the content"
            Text { anchors.centerIn: parent; text: "window content"; color: Theme.textFaint; font: WrenFont.body }
            SetupOverlay { anchors.fill: parent; setup: signIn; updater: noUpdate }
        }
        Cell { caption: "Update: ready"; SetupOverlay { anchors.fill: parent; setup: done; updater: updateReady } }
        Cell { caption: "Update: downloading"; SetupOverlay { anchors.fill: parent; setup: done; updater: updateDownloading } }
        Cell { caption: "Update: failed"; SetupOverlay { anchors.fill: parent; setup: done; updater: updateFailed } }
        Cell { caption: "Update: package install"; SetupOverlay { anchors.fill: parent; setup: done; updater: updatePackage } }
        Cell { caption: "Update: package install, no browser opened"; SetupOverlay { anchors.fill: parent; setup: done; updater: updatePackageNoBrowser } }
        Cell {
            caption: "Gate: update required"
            GatePage {
                anchors.fill: parent
                badge: "UPDATE"; badgeTint: Theme.mint
                title: "Update Wren to continue"; message: "This version of Wren has been retired."
                actionLabel: "Update now"; footnote: "Your account stays the same. Same plan, same devices."
            }
        }
        Cell {
            caption: "Gate: update required, package install, no browser opened"
            GatePage {
                anchors.fill: parent
                badge: "UPDATE"; badgeTint: Theme.mint
                title: "Update Wren to continue"; message: "This version of Wren has been retired."
                detail: "No browser opened. Copy this address into one to get the update: https://wren.test/get/linux"
                actionLabel: "Update now"; footnote: "Your account stays the same. Same plan, same devices."
            }
        }

        // The pictures at full size.
        Column {
            spacing: 4
            Caption { text: "Settings: titled list at 1.3, 2.0, 2.8 s" }
            Row {
                spacing: 8
                SettingsArt { guide: "networkExtensions"; phase: 1.3 }
                SettingsArt { guide: "networkExtensions"; phase: 2.0; hasTouchID: true }
                SettingsArt { guide: "networkExtensions"; phase: 2.8 }
            }
            Caption { text: "Settings: untitled list at 0, 3.75 s; window form at 0, 1.3, 3.5, 6.0 s" }
            Row {
                spacing: 8
                SettingsArt { guide: "generic"; phase: 0 }
                SettingsArt { guide: "generic"; phase: 3.75 }
                SettingsArt { guide: "privacySecurity"; phase: 0 }
                SettingsArt { guide: "privacySecurity"; phase: 1.3 }
            }
            Row {
                spacing: 8
                SettingsArt { guide: "privacySecurity"; phase: 3.5 }
                SettingsArt { guide: "privacySecurity"; finished: true }
                Column {
                    Caption { text: "Move at 0.2, 0.5, 2.4 s" }
                    Row {
                        MoveArt { phase: 0.2; width: 200; height: 90 }
                        MoveArt { phase: 0.5; width: 200; height: 90 }
                        MoveArt { phase: 2.4; width: 200; height: 90 }
                    }
                    Caption { text: "Configuration at 1.4, 3.0 s; ready" }
                    Row {
                        ConfigArt { phase: 1.4; width: 200; height: 100 }
                        ConfigArt { phase: 3.0; width: 200; height: 100 }
                        ReadyArt { width: 100; height: 90 }
                    }
                }
            }
        }
    }
}
