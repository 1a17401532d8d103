#pragma once
// Items kept by the desktop's Secret Service (gnome-keyring, KWallet's bridge, KeePassXC) over
// D-Bus, through libsecret. Each item carries the attributes "service" and "account" under a schema
// of our own named "<service>.Keychain". Every D-Bus call is bounded in time, and nothing here asks
// the user anything: reading a locked item, or writing into a locked or missing default collection,
// fails (and is reported) instead of prompting.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

class SecretServiceStore {
 public:
  struct Options {
    /// The "service" attribute of every item.
    std::string service;
    /// Longest wait for any one call (connection, session, lookup, store, delete).
    std::chrono::milliseconds bound{3000};
    /// Receives one line per failure (never a value); stderr when empty.
    std::function<void(std::string_view)> report;
  };

  enum class Status { found, missing, failed };
  struct Lookup {
    Status status = Status::missing;
    std::vector<std::uint8_t> value;
  };

  /// Connects lazily: nothing is sent before the first call.
  explicit SecretServiceStore(Options options);
  ~SecretServiceStore();
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  /// True when a Secret Service answers within the bound and its default collection exists and is
  /// unlocked, so that storing needs no prompt. Fails at once when no session bus is configured.
  bool probe();

  /// All calls are synchronous and serialised; any thread may call. Each returns within about
  /// twice the bound (connecting, then the call).
  Lookup lookup(std::string_view account);
  /// Creates or replaces the item in the default collection (refused when that is locked or absent).
  bool store(std::string_view account, std::span<const std::uint8_t> bytes);
  /// True when the item is gone (also when there was none).
  bool clear(std::string_view account);
  /// Deletes every item whose "service" attribute is ours, whatever its schema or account.
  bool clearAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wren
