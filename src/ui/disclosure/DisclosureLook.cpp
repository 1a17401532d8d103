#include "ui/disclosure/DisclosureLook.h"

#include <QVariantMap>

namespace wren::ui {

DisclosureLook::DisclosureLook(QObject* parent) : QObject(parent) {}

void DisclosureLook::setAdapter(ModelAdapter* adapter) {
  if (adapter == adapter_) return;
  QObject::disconnect(connection_);
  adapter_ = adapter;
  if (adapter_) connection_ = connect(adapter_, &ModelAdapter::changed, this, &DisclosureLook::recompute);
  Q_EMIT adapterChanged();
  recompute();
}

void DisclosureLook::recompute() {
  const bool next = adapter_ && adapter_->model().showDisclosure();
  if (next == shown_) return;
  shown_ = next;
  Q_EMIT shownChanged();
}

QVariantList DisclosureLook::items() {
  auto item = [](const char* title, const char* detail) {
    return QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("detail"), QString::fromUtf8(detail)}};
  };
  return {
      item("Your account", "The email address you sign in with."),
      item(
          "This device",
          "The device type (for example \u201CLinux computer\u201D) of each device you connect, so you can tell your "
          "devices apart and stay within your plan\u2019s device limit.")};
}

void DisclosureLook::accept() {
  if (!adapter_) return;
  adapter_->model().acceptDisclosure();
}

}  // namespace wren::ui
