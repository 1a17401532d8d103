/*
 * Carries the model's wish to show the disclosure into a cached flag for QML, and the user's
 * consent back to the model. accept() leaves the flag alone, so the page goes down only once
 * recompute() finds that the model has changed its answer.
 */
#include "ui/disclosure/DisclosureLook.h"

#include <QVariantMap>

namespace wren::ui {

DisclosureLook::DisclosureLook(QObject* parent) : ModelLook(parent) {}

void DisclosureLook::recompute() {
  // Without an adapter the disclosure counts as not shown.
  const bool next = adapter() && adapter()->model().showDisclosure();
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
  if (!adapter()) return;
  adapter()->model().acceptDisclosure();
}

}  // namespace wren::ui
