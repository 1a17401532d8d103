#pragma once
// The snapshot tool's run: `wren` started with WREN_SNAPSHOT=1 renders its windows and panels over
// the snapshot model (SnapshotFixture) into PNG files, as the plan (SnapshotPlan) lists them, into
// the private output folder (SnapshotFolder), and ends. It renders with the scene graph the client
// picks (under Xvfb: the software adaptation), with the bundled fonts only, in UTC, in English and
// with animations held still. Each window is released once its shots are taken; a shot is taken when
// the window has settled (SnapshotSettle), not after a fixed wait alone.
//
// Exit status: 0 when this run wrote every file of the plan (a picture an earlier run left under a
// name does not count); else 1, after one line per missing file on standard error.

#include <QUrl>
#include <QVariantMap>

#include "ui/snapshot/SnapshotPlan.h"

namespace wren::ui {
class ModelAdapter;
class TrayPanelModel;
}  // namespace wren::ui

namespace wren::ui::Snapshot {

/// What a shot's window is made from: its QML file and the properties it is made with.
struct HostSource {
  QUrl source;
  QVariantMap properties;
};
/// The window of a shot that is not an icon strip, over `adapter`; a panel shot shows `panel`. A
/// panel's planned height is the least its host takes: a taller panel keeps its own height.
HostSource hostSource(const Shot& shot, ModelAdapter& adapter, TrayPanelModel* panel);

/// The whole run, in place of the application: sets the process up (time zone, locale, fonts),
/// makes the application object from `argc`/`argv`, renders, and returns the exit status. GUI
/// thread, before any application object exists; once per process.
int runProcess(int& argc, char** argv);

}  // namespace wren::ui::Snapshot
