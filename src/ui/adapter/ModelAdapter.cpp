/*
 * Collapses the model's notifications into one queued changed() and starts its actions as owned
 * tasks. willChange() and noteChange() share one path, through pending_ to flush(), which emits
 * the signal. The menu commands go through run(), where connecting and picking the fastest
 * location first check their flag.
 */
#include "ui/adapter/ModelAdapter.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <exception>
#include <utility>

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcModel, "wren.model")

void logFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qCWarning(lcModel, "an action ended with an error: %s", e.what());
  } catch (...) {
    qCWarning(lcModel, "an action ended with an unknown error");
  }
}

// Holds the model, not the adapter: the task may still unwind after the adapter is gone.
boost::asio::awaitable<void> runAction(std::shared_ptr<AppModel> model, ModelAdapter::Action action) {
  co_await action(*model);
}

}  // namespace

ModelAdapter::ModelAdapter(std::shared_ptr<AppModel> model, boost::asio::any_io_executor main,
                           QObject* parent)
    : QObject(parent), model_(std::move(model)), tasks_(std::move(main), logFailure) {
  model_->addObserver(this);
}

ModelAdapter::~ModelAdapter() {
  // Runs before the members are destroyed, so the observer is withdrawn before tasks_ cancels what
  // still runs.
  model_->removeObserver(this);
}

void ModelAdapter::run(Action action) {
  // The callable moves into the coroutine's frame, so a lambda's captures last while the awaitable
  // it returned runs.
  tasks_.spawn(runAction(model_, std::move(action)));
}

void ModelAdapter::willChange(AppModel::Field) {
  // Observers hear of a change before it is stored: the queued call reads the stored value.
  noteChange();
}

void ModelAdapter::noteChange() {
  // Three calls before the loop turns queue one flush(): the first sets pending_, the others
  // return here.
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(this, &ModelAdapter::flush, Qt::QueuedConnection);
}

void ModelAdapter::setTab(Tab tab) {
  if (tab == this->tab()) return;
  model_->setTab(static_cast<AppModel::Tab>(tab));
}

QString ModelAdapter::connectTitle(const TunnelState& state) {
  if (state.isBusy()) return QStringLiteral("Cancel");
  if (state.isOn()) return QStringLiteral("Disconnect");
  return QStringLiteral("Connect");
}

void ModelAdapter::toggleConnection() {
  if (!canToggleConnection()) return;
  run([](AppModel& m) { return m.toggle(); });
}

void ModelAdapter::selectFastest() {
  if (!canSelectFastest()) return;
  run([](AppModel& m) { return m.selectFastest(); });
}

void ModelAdapter::refresh() {
  run([](AppModel& m) { return m.syncNow(true); });
}

void ModelAdapter::flush() {
  // Cleared before the signal, so a change made by a slot of changed() queues another flush().
  pending_ = false;
  Q_EMIT changed();
}

}  // namespace wren::ui
