#pragma once
// The TCP-mode door of a server (a TCP connection dressed as TLS to a named site) and its variants,
// as the service describes them inside a device profile. Read leniently: a broken variant costs only
// that variant, a broken door only the door.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace wren {

/// The XHTTP variant, with its own port, handshake settings and relays.
struct DoorXhttp {
  std::int64_t port = 0;
  std::string pbk;
  std::string sid;
  std::string sni;
  std::string fp = "firefox";
  std::string path;
  std::string mode = "auto";
  std::vector<std::string> relays;

  friend bool operator==(const DoorXhttp&, const DoorXhttp&) = default;
  static DoorXhttp read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// How the first TLS packets are split.
struct DoorFrag {
  std::string packets = "tlshello";
  std::string length;
  std::string interval = "10-20";

  friend bool operator==(const DoorFrag&, const DoorFrag&) = default;
  static DoorFrag read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The XHTTP variant on the door's own port and handshake settings.
struct DoorX443 {
  std::string path;
  std::string mode = "auto";

  friend bool operator==(const DoorX443&, const DoorX443&) = default;
  static DoorX443 read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The variant with its own port and payload encryption.
struct DoorVenc {
  std::int64_t port = 0;
  std::string enc;
  std::string flow = "xtls-rprx-vision";

  friend bool operator==(const DoorVenc&, const DoorVenc&) = default;
  static DoorVenc read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

struct DoorTcp {
  std::int64_t port = 443;
  std::string pbk;
  std::string sid;
  std::string sni;
  std::string fp = "firefox";
  std::string flow = "xtls-rprx-vision";
  std::string id;
  std::vector<std::string> relays;
  std::optional<DoorXhttp> xhttp;
  std::optional<DoorFrag> frag;
  std::optional<DoorX443> x443;
  std::optional<DoorVenc> venc;

  friend bool operator==(const DoorTcp&, const DoorTcp&) = default;
  static DoorTcp read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
