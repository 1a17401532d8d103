#pragma once
// A Nostr relay on loopback behind TLS for the tests, run under Node (tests/node): the one built on a
// published relay library (library-relay.mjs) or the scripted one (scripted-relay.mjs). It listens
// on port 443 of a fresh 127.x address with the test chain for "relays.test" and "*.relays.test";
// what it saw comes back as the lines it printed (see tests/node/relay-host.mjs).
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"

namespace wren::tls {
class TrustStore;
}

namespace wren::test {

class Child;

class NostrRelayPeer {
 public:
  enum class Kind { library, scripted };

  /// Starts the relay with `config`, a JSON object text ("notes", "inbox"; see the scripts); the
  /// path of the service's keys is added. Waits until it listens; throws when it does not.
  NostrRelayPeer(Kind kind, const std::string& config);
  ~NostrRelayPeer();
  NostrRelayPeer(const NostrRelayPeer&) = delete;
  NostrRelayPeer& operator=(const NostrRelayPeer&) = delete;

  const std::string& address() const { return address_; }
  /// Each of `hosts` mapped to this relay's address.
  std::map<std::string, std::string> resolve(const std::vector<std::string>& hosts) const;
  /// The test chain's root, the only anchor a client needs for this relay.
  static std::shared_ptr<const tls::TrustStore> trust();

  /// The lines printed so far.
  std::vector<std::string> lines() const;
  /// The first line starting with `prefix`, waiting up to `bound` for it.
  std::optional<std::string> waitForLine(std::string_view prefix,
                                         std::chrono::milliseconds bound = std::chrono::seconds(5)) const;

 private:
  TempDir dir_;
  std::filesystem::path log_;
  std::string address_;
  std::unique_ptr<Child> process_;
};

}  // namespace wren::test
