#pragma once
// The tunnel-key rotation state that survives restarts (keychain item "rotation_state_json"). The
// device's Curve25519 tunnel key is replaced in two phases: once it is a day old a new pair is made
// and sent to the service, which answers with a device profile per server for the new key; the new
// key then waits here as the pending key until the app model adopts it (`promote`). Times are stored
// as seconds since 2001-01-01, with fractions.
//
// A value type: operations change it in place; `load` and `save` move it to and from the keychain.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/DeviceProfile.h"
#include "platform/json/EpochDate.h"
#include "platform/json/Json.h"

namespace wren {

class Keychain;

struct KeyRotation {
  using Time = std::chrono::system_clock::time_point;

  /// Age of the current key from which a rotation is due.
  static constexpr std::chrono::seconds rotateAfter{86400};
  /// Age from which a pending key is stale.
  static constexpr std::chrono::seconds pendingStale{72000};
  /// Rest after the service refused a rotation or answered without profiles.
  static constexpr std::chrono::seconds restAfterRefusal{21600};
  /// Tunables of the trial of a pending key that the provider may run; nothing here uses them.
  static constexpr std::chrono::seconds restAfterFailedTrial{43200};
  static constexpr std::chrono::seconds nudgeEvery{21600};
  static constexpr std::chrono::seconds trialWait{4};

  /// The new key waiting to be adopted.
  struct Pending {
    std::string privateKey;  ///< standard base64 of the 32-byte Curve25519 private key
    std::string publicKey;   ///< standard base64 of its 32-byte public key
    ReferenceDate madeAt;
    /// Server identifier to the profile the service registered for the new key; empty while the
    /// service has not answered.
    std::map<std::string, DeviceProfile> profiles;

    friend bool operator==(const Pending&, const Pending&) = default;
    static Pending read(const json::Value& v);  ///< throws json::Error; every member required
    void write(json::Ordered& out) const;
  };

  /// A pending key's profile for one server, with the pending private key.
  struct Trial {
    DeviceProfile profile;
    std::string privateKey;
    friend bool operator==(const Trial&, const Trial&) = default;
  };

  /// A fresh tunnel key pair, both halves standard base64.
  struct Keypair {
    std::string privateKey;
    std::string publicKey;
  };

  /// The start of the rotation clock: set at the first check and whenever a pending key is adopted.
  std::optional<ReferenceDate> keyMadeAt;
  std::optional<Pending> pending;
  /// No automatic rotation before this time.
  std::optional<ReferenceDate> restUntil;

  friend bool operator==(const KeyRotation&, const KeyRotation&) = default;
  /// Each member may be missing or null; one of the wrong type fails the whole state. Throws json::Error.
  static KeyRotation read(const json::Value& v);
  /// Writes only the members that are set.
  void write(json::Ordered& out) const;

  /// The stored state; the empty state when the item is missing or unreadable. Synchronous keychain
  /// work: off the GUI thread.
  static KeyRotation load(const Keychain& keychain);
  /// Writes the state; when it cannot be encoded the item is deleted instead.
  void save(Keychain& keychain) const;

  /// `restUntil` is set and `now` lies before it.
  bool isResting(Time now) const;
  /// A pending key exists and more than `pendingStale` has passed since it was made.
  bool isStale(Time now) const;
  /// Whether an automatic rotation should start: the device has a key, nothing is pending, the state
  /// is not resting, and the rotation clock has run for at least `rotateAfter`.
  bool due(Time now, bool hasKey) const;
  /// A pending key still waits for the service's profiles: it has none, the state is not resting and
  /// the key is at most `pendingStale` old.
  bool awaiting(Time now) const;
  /// The pending key's profile for `server` and its private key; nothing while the tunnel is up, or
  /// without a pending key, its profiles, an entry for the server, or when it is stale.
  std::optional<Trial> trial(std::string_view server, bool tunnelUp, Time now) const;

  /// Adopts a pending key that has profiles: removes it, clears the rest, restarts the rotation
  /// clock at `now` and returns it. Otherwise changes nothing and returns nothing.
  std::optional<Pending> promote(Time now);
  /// Drops the pending key and returns its public key; a positive `rest` also rests until now plus
  /// `rest` (zero keeps an existing rest). Nothing without a pending key.
  std::optional<std::string> abort(std::chrono::seconds rest, Time now);
  /// The service refused: rest for `restAfterRefusal`; the pending key stays.
  void refused(Time now);

  /// A fresh pair from the crypto layer's secure random source; the private key has the three lowest
  /// bits of its first byte cleared.
  static Keypair newKeypair();
  /// The base64 public key of a base64 private key; the empty text when the input is not standard
  /// base64 of 32 bytes.
  static std::string publicKey(std::string_view privateKeyBase64);
};

}  // namespace wren
