#pragma once
// The keychain for callers on the GUI thread or an actor's strand: every call runs on the
// environment's blocking pool (a locked keyring may keep a call waiting for seconds), and the
// caller's executor keeps running other work meanwhile.

#include "core/store/Keychain.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace wren {

class BlockingPool;

class AsyncKeychain {
 public:
  /// `pool` must outlive every call.
  AsyncKeychain(Keychain keychain, BlockingPool& pool) : keychain_(std::move(keychain)), pool_(pool) {}

  /// The synchronous store underneath, for code that already runs on the pool.
  const Keychain& keychain() const { return keychain_; }

  /// As `Keychain::data`, `string`, `set`, `remove` and `modify`; each resumes the caller on its own
  /// executor. A call that has started runs to its end even when the caller is cancelled (its
  /// result is then dropped).
  boost::asio::awaitable<std::optional<Bytes>> data(Keychain::Key key) const;
  boost::asio::awaitable<std::optional<std::string>> string(Keychain::Key key) const;
  boost::asio::awaitable<bool> set(std::optional<Bytes> bytes, Keychain::Key key);
  boost::asio::awaitable<bool> remove(Keychain::Key key);
  boost::asio::awaitable<bool> modify(Keychain::Key key, Keychain::Change fn);

 private:
  Keychain keychain_;
  BlockingPool& pool_;
};

}  // namespace wren
