#pragma once
// The release check again on each activation: whenever a window of the app takes the focus, the
// updater is asked for a newer release. Its own throttle keeps that to one answer per six hours and
// lets a check that failed (offline) ask again at the next activation, so a client that lives in the
// tray for days still learns of a release.

#include <QMetaObject>

#include "app/update/DirectUpdater.h"

class QGuiApplication;
class QObject;

namespace wren {
class TaskSet;
}

namespace wren::ui {

/// Connects `app`'s activations to `updater.check(query)`, run in `tasks`; the link lives as long as
/// `context` (and `app`). `tasks` and `updater` must outlive `context`.
QMetaObject::Connection checkReleaseOnActivation(QGuiApplication& app, QObject* context, TaskSet& tasks,
                                                 DirectUpdater& updater, DirectUpdater::ReleaseQuery query);

}  // namespace wren::ui
