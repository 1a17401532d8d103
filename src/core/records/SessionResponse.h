#pragma once
// The answers to a sign-in and to a token refresh.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/Account.h"
#include "core/records/DeviceProfile.h"
#include "core/records/FleetServer.h"
#include "platform/json/Json.h"

namespace wren {

struct SessionResponse {
  Account account;
  std::string accessToken;
  std::string refreshToken;
  std::optional<std::int64_t> expiresIn;  ///< seconds
  std::optional<FleetResponse> fleet;
  std::optional<DeviceProfile> device;  ///< the registration made with the sign-in
  std::optional<std::string> deviceServerId;

  static SessionResponse read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

struct RefreshResponse {
  std::string accessToken;
  std::string refreshToken;
  std::optional<std::int64_t> expiresIn;  ///< seconds

  static RefreshResponse read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
