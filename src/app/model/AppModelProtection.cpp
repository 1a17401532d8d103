// The protection rules of the VPN configuration: the kill switch, connect on demand and blocking of
// the local network. Each change saves itself and re-saves the configuration's rules.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/tunnel/SharedStore.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

void AppModel::setKillSwitch(bool value) {
  willChange(Field::killSwitch);
  killSwitch_ = value;
  saveSetting(Field::killSwitch);
  spawn(rulesTask(weak_from_this()));
}

void AppModel::setOnDemand(bool value) {
  willChange(Field::onDemand);
  onDemand_ = value;
  saveSetting(Field::onDemand);
  spawn(rulesTask(weak_from_this()));
}

void AppModel::setBlockLan(bool value) {
  willChange(Field::blockLan);
  blockLan_ = value;
  saveSetting(Field::blockLan);
  spawn(rulesTask(weak_from_this()));
}

bool AppModel::userTurnedOff() const { return defaults_.getBool(keys::userTurnedOff).value_or(false); }

boost::asio::awaitable<void> AppModel::rulesTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->applyRules();
}

boost::asio::awaitable<void> AppModel::applyRules() {
  auto self = shared_from_this();
  if (!selectedServer()) co_return;
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_] { return SharedStore::loadPlan(k).has_value(); });
  if (!co_await std::move(reading)) co_return;
  // Read now, not when the change was made: the last of several quick changes saves what holds then.
  auto server = selectedServer();
  if (!server) co_return;
  // The user's "off" turned on-demand off in the configuration; a rule saved with it on would let
  // the system bring the tunnel straight back. The next connect hands over the full rules.
  bool onDemand = onDemand_ && !userTurnedOff();
  co_await tunnel_.updateRules(onDemand, killSwitch_, blockLan_, server->name);
}

}  // namespace wren
