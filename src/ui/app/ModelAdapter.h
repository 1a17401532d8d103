#pragma once
// The app model as QML and the screens' view-models see it: one QObject over the one model. It
// forwards the model's changes as one queued `changed()` per event-loop turn (however many fields
// changed in that turn) and runs the model's actions as tasks it owns.
//
// The composition root makes one adapter and hands it to the windows as a property; view-models take
// it the same way. Nothing reaches it as a global.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "app/model/AppModel.h"
#include "platform/async/TaskSet.h"

namespace wren::ui {

class ModelAdapter : public QObject, private AppModelObserver {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application hands the model in.")

 public:
  using Action = std::function<boost::asio::awaitable<void>(AppModel&)>;

  /// `main`: the model's executor (the one that posts to this thread's event loop). GUI thread.
  ModelAdapter(std::shared_ptr<AppModel> model, boost::asio::any_io_executor main, QObject* parent = nullptr);
  ~ModelAdapter() override;

  AppModel& model() const { return *model_; }
  const std::shared_ptr<AppModel>& shared() const { return model_; }

  /// Starts one of the model's actions on the main executor; it ends with the adapter at the latest.
  /// A failure is logged, never thrown at the caller. GUI thread.
  void run(Action action);

 Q_SIGNALS:
  /// Some published field changed during the last event-loop turn; read the model afresh.
  void changed();

 private:
  void willChange(AppModel::Field field) override;
  void flush();

  std::shared_ptr<AppModel> model_;
  bool pending_ = false;
  TaskSet tasks_;  // last: destroyed (cancelled) first
};

}  // namespace wren::ui
