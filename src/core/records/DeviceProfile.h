#pragma once
// What the service returns when this device is registered on one server: everything needed to build
// a tunnel to it. The JSON form has two readers (this system and the provider, which reads it again
// from the tunnel plan), so a profile read, written and read again is the same profile.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/keys/ConnectKeys.h"
#include "core/records/DoorTcp.h"
#include "platform/json/Json.h"

namespace wren {

struct DeviceProfile {
  struct Server {
    /// A dialling hint from the service, stored and forwarded.
    struct DoorHint {
      std::optional<std::string> relayFirst;
      std::optional<std::string> source;
      bool tcpFirst = false;

      friend bool operator==(const DoorHint&, const DoorHint&) = default;
      static DoorHint read(const json::Value& v);  ///< throws json::Error
      void write(json::Ordered& out) const;
    };

    std::string id;
    std::string name;
    std::string country;
    std::string flag;
    std::string publicKey;
    std::string host;                  ///< without leading/trailing blanks; empty: no direct endpoint
    std::vector<std::int64_t> ports;   ///< empty whenever host is
    std::vector<std::string> relays;   ///< "host:port" texts (TunnelPlan::parseRelay)
    std::optional<DoorHint> doorHint;
    std::optional<std::int64_t> portFirst;  ///< always one of ports
    std::optional<DoorTcp> doorTcp;
    bool preferRelay = false;
    bool entryOnly = false;

    /// The key of the per-network memories: host, or "loc:" and id when there is no host.
    std::string memoryKey() const;
    bool isHidden() const { return entryOnly || host.empty(); }

    friend bool operator==(const Server&, const Server&) = default;
    static Server read(const json::Value& v);  ///< throws json::Error
    void write(json::Ordered& out) const;
  };

  /// The post-quantum answer from which the preshared key is derived.
  struct PqPsk {
    std::string alg;
    std::string ct;
    std::string salt;
    std::string wrapped;

    friend bool operator==(const PqPsk&, const PqPsk&) = default;
    static PqPsk read(const json::Value& v);  ///< throws json::Error
    void write(json::Ordered& out) const;
  };

  /// An alternative interface setup on the same server.
  struct AltProfile {
    std::string address;
    std::vector<std::int64_t> ports;
    std::vector<std::string> relays;
    std::map<std::string, std::string> obfuscation;
    bool first = false;
    bool knock = false;

    friend bool operator==(const AltProfile&, const AltProfile&) = default;
    static AltProfile read(const json::Value& v);  ///< throws json::Error
    void write(json::Ordered& out) const;
  };

  /// The JSON shape of the door-race setting; the profile keeps only `parallel`.
  struct DoorRaceDial {
    std::int64_t parallel = 0;
  };

  std::int64_t deviceId = 0;
  std::string address;
  std::string dns;
  std::int64_t mtu = 1280;
  std::optional<std::string> presharedKey;  ///< never empty, never "null"
  std::optional<PqPsk> pqPsk;
  Server server;
  std::map<std::string, std::string> obfuscation;  ///< keys in lower case
  std::optional<ConnectKeys::Terms> connectKeys;
  std::optional<AltProfile> alt;
  std::optional<std::int64_t> doorRace;   ///< 0..9
  std::optional<std::int64_t> keepalive;  ///< 3..25 seconds

  /// The alternative setup as a whole profile, or nothing when it lacks an address, obfuscation,
  /// or both ports and relays.
  std::optional<DeviceProfile> altProfile() const;

  friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
  /// Reads a profile; throws json::Error naming the failing key. There is no partial profile.
  static DeviceProfile read(const json::Value& v);
  void write(json::Ordered& out) const;
};

}  // namespace wren
