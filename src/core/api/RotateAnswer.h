#pragma once
// The answer that starts a key rotation: the rotation's record and a profile for the new key on each
// server. The client passes the record and `dropped` on without reading them.

#include "core/api/ApiClient.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wren {

struct ApiClient::RotateAnswer {
  struct Rotation {
    std::int64_t id = 0;  ///< exact 64-bit
    std::string state;
    std::string newPublicKey;

    friend bool operator==(const Rotation&, const Rotation&) = default;
    static Rotation read(const json::Value& v);  ///< throws json::Error
    void write(json::Ordered& out) const;
  };
  Rotation rotation;                                   ///< required
  std::map<std::string, DeviceProfile> profiles;       ///< required; server identifier → profile
  std::optional<std::vector<std::string>> dropped;

  static RotateAnswer read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
