/*
 * Builds VPN errors and carries them through JSON. `read` checks the domain, code and description
 * strictly, but replaces an absent or unusable user info with an empty object, so an error is not
 * lost over its optional part.
 */
#include "platform/vpn/VpnError.h"

#include <cstdint>
#include <utility>

namespace wren {

// The base class is initialised first, so `what()` is composed from the domain and description
// before they are moved into the members.
VpnError::VpnError(std::string domain, int code, std::string description, json::Value userInfo)
    : std::runtime_error(domain + " " + std::to_string(code) + ": " + description),
      domain_(std::move(domain)),
      code_(code),
      description_(std::move(description)),
      userInfo_(userInfo.is_object() ? std::move(userInfo) : json::Value::object()) {}

VpnError VpnError::client(ClientCode code, std::string description) {
  return VpnError(clientDomain, static_cast<int>(code), std::move(description));
}

json::Value VpnError::toJson() const {
  return {{"domain", domain_}, {"code", code_}, {"description", description_}, {"userInfo", userInfo_}};
}

VpnError VpnError::read(const json::Value& v) {
  if (!v.is_object()) throw json::Error("not an object");
  auto domain = v.find("domain");
  auto code = v.find("code");
  auto description = v.find("description");
  if (domain == v.end() || !domain->is_string()) throw json::Error("missing text", "domain");
  if (code == v.end() || !code->is_number_integer()) throw json::Error("missing integer", "code");
  if (description == v.end() || !description->is_string()) throw json::Error("missing text", "description");
  auto info = v.find("userInfo");
  json::Value userInfo = info != v.end() && info->is_object() ? *info : json::Value::object();
  // Read as 64 bits and range-checked before narrowing: 2147483648 is refused instead of turning
  // into a negative int.
  auto c = code->get<std::int64_t>();
  if (c < INT32_MIN || c > INT32_MAX) throw json::Error("out of range", "code");
  return VpnError(domain->get<std::string>(), static_cast<int>(c), description->get<std::string>(), std::move(userInfo));
}

}  // namespace wren
