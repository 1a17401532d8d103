#pragma once
// The start of a browser sign-in with a device code (the members of an OAuth 2.0 device
// authorization response, all required here).

#include <cstdint>
#include <string>

#include "platform/json/Json.h"

namespace wren {

struct LinkStarted {
  std::string deviceCode;
  std::string userCode;
  std::string verificationUri;
  std::string verificationUriComplete;
  std::int64_t expiresIn = 0;  ///< seconds
  std::int64_t interval = 0;   ///< seconds

  friend bool operator==(const LinkStarted&, const LinkStarted&) = default;
  static LinkStarted read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
