/*
 * Copies the plan's answers into plain variants that QML can bind to. One set of facts is taken
 * from the model and the other-VPN watch, and the pins, selection, flags and route all derive from
 * it, so they agree with each other. A single `changed` at the end covers every property.
 */
#include "ui/connect/TrayMapLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/connect/TrayMapPlan.h"

namespace wren::ui {

TrayMapLook::TrayMapLook(QObject* parent) : ModelLook(parent) {}

void TrayMapLook::adapterReplaced() {
  // The old watch must be dropped first, or its signals would go on triggering recomputes after
  // the adapter is swapped.
  if (watchConnection_) disconnect(watchConnection_);
  if (auto* watch = adapter() ? adapter()->otherVpn() : nullptr) {
    watchConnection_ = connect(watch, &OtherVpnWatch::changed, this, &TrayMapLook::recompute);
  }
}

void TrayMapLook::recompute() {
  // Everything is reset before the adapter is looked at, so without one QML gets a hidden strip,
  // no pins and a null route.
  pins_.clear();
  selectedId_.clear();
  route_ = QVariant();
  shown_ = connected_ = connecting_ = false;
  if (adapter()) {
    const auto& m = adapter()->model();
    const bool another = adapter()->otherVpn() && adapter()->otherVpn()->anotherVPN();
    const auto f = TrayMapPlan::facts(m, another);
    shown_ = f.signedIn;
    for (const auto& pin : TrayMapPlan::pins(f)) {
      QVariantMap p;
      p[QStringLiteral("id")] = QString::fromStdString(pin.id);
      p[QStringLiteral("x")] = pin.point.x;
      p[QStringLiteral("y")] = pin.point.y;
      p[QStringLiteral("label")] = QString::fromStdString(pin.label);
      pins_.push_back(p);
    }
    if (auto id = TrayMapPlan::selectedPinId(f)) selectedId_ = QString::fromStdString(*id);
    // Both flags follow the tunnel state alone; the other VPN only affects the route's phase.
    connected_ = f.tunnel.isOn();
    connecting_ = f.tunnel.kind == TunnelState::Kind::connecting || f.tunnel.kind == TunnelState::Kind::reasserting;
    if (auto route = TrayMapPlan::route(f)) {
      QVariantMap r;
      r[QStringLiteral("homeX")] = route->home.x;
      r[QStringLiteral("homeY")] = route->home.y;
      // The server keys are absent, not zero, when the route has no server end.
      if (route->server) {
        r[QStringLiteral("serverX")] = route->server->x;
        r[QStringLiteral("serverY")] = route->server->y;
      }
      r[QStringLiteral("phase")] = route->phase == MapRoute::Phase::connected    ? QStringLiteral("connected")
                                   : route->phase == MapRoute::Phase::connecting ? QStringLiteral("connecting")
                                                                                 : QStringLiteral("off");
      route_ = r;
    }
  }
  Q_EMIT changed();
}

}  // namespace wren::ui
