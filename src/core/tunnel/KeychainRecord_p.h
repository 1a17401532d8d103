#pragma once
// JSON records and maps kept whole in one keychain item, as the tunnel side's shared records and
// memories are: a read gives nothing (or an empty value) when the item is missing or does not
// decode; a write that cannot be encoded deletes the item rather than leave a stale one; a
// read-modify-write runs under the store's inter-process lock, so the app and the provider never
// lose each other's change.

#include <functional>
#include <optional>

#include "core/store/Keychain.h"
#include "platform/json/KeyTable.h"

namespace wren::keychainrecord {

/// The record or map stored under `key`; nothing when missing or undecodable.
template <class T>
std::optional<T> decode(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  std::optional<T> out;
  try {
    json::parse(asString(*bytes), [&](const json::Value& v) { out.emplace(json::Codec<T>::read(v, {})); });
  } catch (const json::Error&) {
    return std::nullopt;
  }
  return out;
}

template <class T>
std::optional<T> load(const Keychain& keychain, Keychain::Key key) {
  return decode<T>(keychain.data(key));
}

/// The JSON bytes of `value`; nothing when it cannot be encoded (a NaN, say).
template <class T>
std::optional<Bytes> encode(const T& value) {
  try {
    return toBytes(json::write([&](json::Ordered& out) { json::Codec<T>::write(value, out); }));
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

/// Writes `value` whole under `key` (deleting the item when it cannot be encoded).
template <class T>
void store(const T& value, Keychain::Key key, Keychain& keychain) {
  keychain.set(encode(value), key);
}

/// Read-modify-write of the item under the store's lock. `change` edits the stored value (a
/// default-made one when the item is missing or undecodable) and returns whether to write it back.
template <class T>
void modify(Keychain& keychain, Keychain::Key key, const std::function<bool(T&)>& change) {
  keychain.modify(key, [&](std::optional<Bytes> current) -> std::optional<Bytes> {
    T value = decode<T>(current).value_or(T{});
    if (!change(value)) return current;
    return encode(value);
  });
}

}  // namespace wren::keychainrecord
