/*
 * Swaps the adapter a view-model follows: the old connection is dropped before the new one is
 * made, and null still recomputes.
 */
#include "ui/adapter/ModelLook.h"

namespace wren::ui {

ModelLook::ModelLook(QObject* parent) : QObject(parent) {}

void ModelLook::setAdapter(ModelAdapter* adapter) {
  if (adapter == adapter_) return;
  QObject::disconnect(connection_);
  adapter_ = adapter;
  if (adapter_) connection_ = connect(adapter_, &ModelAdapter::changed, this, &ModelLook::recompute);
  adapterReplaced();
  Q_EMIT adapterChanged();
  recompute();
}

}  // namespace wren::ui
