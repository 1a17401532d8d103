#pragma once
// The answer of the batch registration: one device profile per server the key was registered on.

#include "core/api/ApiClient.h"

#include <map>
#include <optional>
#include <string>

namespace wren {

struct ApiClient::BatchAnswer {
  /// Server identifier → profile; required.
  std::map<std::string, DeviceProfile> profiles;
  /// Server identifier → why the service did not register there; read but not used.
  std::optional<std::map<std::string, std::string>> failed;

  static BatchAnswer read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
