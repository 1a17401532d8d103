/*
 * Builds the common map key, converts times, and removes four road items one at a time, so another
 * process can briefly see some gone and others present.
 */
#include "core/tunnel/RoadMemory.h"

#include "core/store/Keychain.h"
#include "platform/json/EpochDate.h"

namespace wren::RoadMemory {

std::string key(std::string_view network, std::string_view host) {
  // For example, "home" and "srv" give "home|srv".
  std::string out(network);
  out += '|';
  out += host;
  return out;
}

double unixSeconds(std::chrono::system_clock::time_point t) {
  return UnixDate::from(t).seconds;
}

void forgetAll(Keychain& keychain) {
  for (auto k : {Keychain::Key::workingPorts, Keychain::Key::lastGoodRelay, Keychain::Key::lastGoodTCPRoad,
                 Keychain::Key::altFailed}) {
    keychain.remove(k);
  }
}

}  // namespace wren::RoadMemory
