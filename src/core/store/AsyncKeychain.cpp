#include "core/store/AsyncKeychain.h"

#include "platform/async/BlockingPool.h"

namespace wren {

// Each task holds its own copy of the keychain (a value type sharing the back end), so it needs
// nothing of this object once started.

boost::asio::awaitable<std::optional<Bytes>> AsyncKeychain::data(Keychain::Key key) const {
  return offload(pool_, [k = keychain_, key] { return k.data(key); });
}

boost::asio::awaitable<std::optional<std::string>> AsyncKeychain::string(Keychain::Key key) const {
  return offload(pool_, [k = keychain_, key] { return k.string(key); });
}

boost::asio::awaitable<bool> AsyncKeychain::set(std::optional<Bytes> bytes, Keychain::Key key) {
  return offload(pool_, [k = keychain_, bytes = std::move(bytes), key]() mutable { return k.set(bytes, key); });
}

boost::asio::awaitable<bool> AsyncKeychain::remove(Keychain::Key key) {
  return offload(pool_, [k = keychain_, key]() mutable { return k.remove(key); });
}

boost::asio::awaitable<bool> AsyncKeychain::modify(Keychain::Key key, Keychain::Change fn) {
  return offload(pool_, [k = keychain_, key, fn = std::move(fn)]() mutable { return k.modify(key, fn); });
}

}  // namespace wren
