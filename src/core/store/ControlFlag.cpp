/*
 * Derives the suite's name from the deployment's identifier prefix and keeps the flag there. The
 * overloads without a suite argument open one for each call and pass it to those that take one, so
 * no handle is held between calls.
 */
#include "core/store/ControlFlag.h"

#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"

namespace wren::ControlFlag {

std::string group(std::string_view identifierPrefix) { return "group." + std::string(identifierPrefix); }

std::string kind(std::string_view identifierPrefix) { return std::string(identifierPrefix) + ".controls.vpn"; }

std::string group() { return group(Deployment::compiled().identifierPrefix); }

std::string kind() { return kind(Deployment::compiled().identifierPrefix); }

std::unique_ptr<SettingsStore> openSuite() {
  const std::string& prefix = Deployment::compiled().identifierPrefix;
  return SettingsStore::suite(prefix, group(prefix));
}

void set(bool on) {
  if (auto suite = openSuite()) set(on, *suite);
}

bool isOn() {
  auto suite = openSuite();
  // The null test runs first, so a suite that cannot be opened reads as off.
  return suite && isOn(*suite);
}

void set(bool on, SettingsStore& suite) { suite.set(key, on); }

bool isOn(const SettingsStore& suite) { return suite.getBool(key).value_or(false); }

}  // namespace wren::ControlFlag
