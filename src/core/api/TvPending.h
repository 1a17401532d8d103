#pragma once
// Who asks to be signed in with a device code, as the approving device sees it.

#include "core/api/ApiClient.h"

#include <cstdint>
#include <string>

namespace wren {

struct ApiClient::TvPending {
  std::string label;
  std::string platform;
  std::string country;
  std::int64_t expiresIn = 0;  ///< seconds

  friend bool operator==(const TvPending&, const TvPending&) = default;
  static TvPending read(const json::Value& v);  ///< throws json::Error; every key required
  void write(json::Ordered& out) const;
};

}  // namespace wren
