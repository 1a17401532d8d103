#include "ui/connect/OtherVpnWatch.h"

#include <QMetaObject>
#include <QPointer>

#include "app/othervpn/ForeignTunnelWatch.h"
#include "core/text/TextLookup.h"

namespace wren::ui {

OtherVpnWatch::OtherVpnWatch(ForeignTunnelWatch& watch, boost::asio::any_io_executor main, Hooks hooks, QObject* parent)
    : QObject(parent), watch_(watch), main_(std::move(main)), hooks_(std::move(hooks)) {
  watch_.onChange([self = QPointer<OtherVpnWatch>(this)] {
    if (self) Q_EMIT self->changed();
  });
}

OtherVpnWatch::~OtherVpnWatch() {
  watch_.onChange({});
  task_.cancel();
}

bool OtherVpnWatch::anotherVPN() const { return watch_.anotherVPN(); }
QString OtherVpnWatch::line() const { return QString::fromStdString(watch_.line()); }
QString OtherVpnWatch::why() const { return QString::fromStdString(L(ForeignTunnelWatch::why)); }
QString OtherVpnWatch::openLabel() const { return QString::fromStdString(watch_.openLabel()); }

void OtherVpnWatch::hold() {
  if (holders_++ > 0) return;
  task_ = TaskHandle<void>::spawn(main_, watch_.watch());
  Q_EMIT watchingChanged();
}

void OtherVpnWatch::drop() {
  if (holders_ == 0) return;
  if (--holders_ > 0) return;
  task_.cancel();
  Q_EMIT watchingChanged();
}

void OtherVpnWatch::openOther() {
  const bool failed = !watch_.openOther(hooks_.launch, hooks_.openSettings);
  if (failed == openFailed_) return;
  openFailed_ = failed;
  Q_EMIT changed();
}

QString OtherVpnWatch::openFailure() const {
  if (!openFailed_) return {};
  return QString::fromStdString(L("No settings app opened. Turn the other VPN off in your system's network settings."));
}

void OtherVpnWatch::keepHeld(QPointer<OtherVpnWatch>& held, OtherVpnWatch* watch, bool want) {
  if (want && watch && held != watch) {
    if (held) held->drop();
    watch->hold();
    held = watch;
  } else if (!want && held) {
    held->drop();
    held = nullptr;
  }
}

}  // namespace wren::ui
