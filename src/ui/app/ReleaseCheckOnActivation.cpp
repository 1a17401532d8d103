/*
 * Spawns the updater's check into `tasks` each time the application's state turns active; other
 * states are ignored. The connection's lambda owns the query for repeated use and holds `tasks`
 * and `updater` by reference.
 */
#include "ui/app/ReleaseCheckOnActivation.h"

#include <QGuiApplication>

#include "platform/async/TaskSet.h"

namespace wren::ui {

QMetaObject::Connection checkReleaseOnActivation(QGuiApplication& app, QObject* context, TaskSet& tasks,
                                                 DirectUpdater& updater, DirectUpdater::ReleaseQuery query) {
  return QObject::connect(&app, &QGuiApplication::applicationStateChanged, context,
                          [&tasks, &updater, query = std::move(query)](Qt::ApplicationState state) {
                            if (state == Qt::ApplicationActive) tasks.spawn(updater.check(query));
                          });
}

}  // namespace wren::ui
