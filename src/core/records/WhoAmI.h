#pragma once
// The public address and country under which the service sees this device.

#include <string>

#include "platform/json/Json.h"

namespace wren {

struct WhoAmI {
  std::string ip;
  std::string country;  ///< country code
  std::string countryName;

  friend bool operator==(const WhoAmI&, const WhoAmI&) = default;
  static WhoAmI read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
