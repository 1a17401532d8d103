/*
 * Keeps a tunnel kind and a paused flag and works out the captions from them on each read; the
 * setters emit the shared changed() only when a value differs.
 */
#include "ui/tunnel/TunnelLook.h"

namespace wren::ui {

void TunnelLook::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  Q_EMIT changed();
}

void TunnelLook::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  Q_EMIT changed();
}

TunnelState TunnelLook::state() const { return TunnelState::of(static_cast<TunnelState::Kind>(kind_)); }

TunnelLook::Kind TunnelLook::kindOf(const TunnelState& state) { return static_cast<Kind>(state.kind); }

QString TunnelLook::orbCaption() const {
  // Tested first because on() ignores the pause: connected and paused gives "Turn on now" here,
  // while the pill gives "Connect".
  if (paused_) return QStringLiteral("Turn on now");
  if (on()) return QStringLiteral("Disconnect");
  if (busy()) return QStringLiteral("Cancel");
  return QStringLiteral("Connect");
}

QString TunnelLook::orbValue() const {
  if (paused_) return busy() ? QStringLiteral("Connecting") : QStringLiteral("Not connected");
  if (on()) return QStringLiteral("Connected");
  if (busy()) return QStringLiteral("Connecting");
  return QStringLiteral("Not connected");
}

QString TunnelLook::pillCaption() const {
  if (active()) return QStringLiteral("Disconnect");
  if (busy()) return QStringLiteral("Cancel");
  return QStringLiteral("Connect");
}

}  // namespace wren::ui
