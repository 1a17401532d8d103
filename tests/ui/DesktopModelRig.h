#pragma once
// An app model over the fakes of the model's own tests, in virtual time, with the one adapter QML sees
// over it: the desktop view-models are tested as tables over models that AppModelScenes put into the
// states the screens draw.

#include <QCoreApplication>

#include <memory>

#include "ModelRig.h"
#include "app/model/AppModelScenes.h"
#include "ui/adapter/ModelAdapter.h"

namespace wren::ui::test {

struct DesktopModelRig {
  DesktopModelRig() {
    rig.make();
    rig.settle();
    adapter = std::make_unique<ModelAdapter>(rig.model, rig.io.get_executor());
  }
  ~DesktopModelRig() {
    adapter.reset();
    rig.settle();
  }

  AppModel& model() { return *rig.model; }

  /// Puts the model into `scene` and lets the adapter's change reach its listeners.
  void scene(ModelScene s) {
    AppModelScenes::apply(model(), s);
    flush();
  }
  /// Runs the model's ready work, then the queued change signal.
  void flush() {
    rig.settle();
    QCoreApplication::processEvents();
    rig.settle();
  }

  wren::test::ModelRig rig;
  std::unique_ptr<ModelAdapter> adapter;
};

}  // namespace wren::ui::test
