#pragma once
// The base of every view-model that reads the app model: it takes the model's adapter as QML hands it
// in (the `adapter` property), follows the adapter's `changed()`, and recomputes on each change and
// once whenever the adapter is replaced. A view-model keeps only its own `recompute()` (and, where the
// adapter brings more than the model, `adapterReplaced()`). GUI thread.
//
// A view-model names this base with its namespace (`public wren::ui::ModelLook`): Qt 6.4's type
// registrar finds a QML type's base only by the name as written, and qmllint then sees `adapter`.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

#include "ui/adapter/ModelAdapter.h"

namespace wren::ui {

class ModelLook : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(wren::ui::ModelAdapter* adapter READ adapter WRITE setAdapter NOTIFY adapterChanged)

 public:
  ModelAdapter* adapter() const { return adapter_; }
  /// Follows `adapter` (none: follows nothing) in place of the one before, then runs
  /// `adapterReplaced()`, emits `adapterChanged()` and recomputes. The same adapter again does nothing.
  void setAdapter(ModelAdapter* adapter);

 Q_SIGNALS:
  void adapterChanged();

 protected:
  explicit ModelLook(QObject* parent = nullptr);

  /// Reads the model afresh through `adapter()` (none: the empty state) and announces what changed.
  virtual void recompute() = 0;
  /// The adapter was just replaced and is already followed; runs before `adapterChanged()` and the
  /// recompute. For what the adapter brings besides the model (its other-VPN watch, its clock).
  virtual void adapterReplaced() {}

 private:
  QPointer<ModelAdapter> adapter_;
  QMetaObject::Connection connection_;
};

}  // namespace wren::ui
