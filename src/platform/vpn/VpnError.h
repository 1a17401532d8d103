#pragma once
// The error the VPN service reports (a refused save, a failed start, the reason a tunnel stopped) and
// the failures of the way to it (no service, a refused peer, a time-out, a dropped connection).

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/json/Json.h"

namespace wren {

/// An error with the four parts a VPN service error carries: a domain, an integer code, a
/// description fit to show, and user info (a JSON object; empty when the error has none).
class VpnError : public std::runtime_error {
 public:
  /// Domain of errors that the client itself raises; their codes are `ClientCode`.
  static constexpr const char* clientDomain = "wren.vpn-client";
  /// Domain of errors about configurations that the service raises. Code 5 (`configurationRefused`)
  /// is a refused read or write of a configuration ("permission").
  static constexpr const char* configurationDomain = "wren.vpn-configuration";
  static constexpr int configurationRefused = 5;

  enum class ClientCode : int {
    unreachable = 101,    ///< no service listens on the socket, or the connect failed
    peerRefused = 102,    ///< the service runs as another user (not this one, not root)
    timedOut = 103,      ///< the request's deadline passed
    connectionLost = 104,  ///< the connection dropped while the request waited
    protocol = 105,       ///< a malformed, oversized or unexpected message, or another version
  };

  VpnError(std::string domain, int code, std::string description, json::Value userInfo = json::Value::object());
  static VpnError client(ClientCode code, std::string description);

  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const std::string& description() const { return description_; }
  const json::Value& userInfo() const { return userInfo_; }
  bool isClient(ClientCode code) const { return domain_ == clientDomain && code_ == static_cast<int>(code); }

  /// {"domain","code","description","userInfo"}; `read` throws json::Error on a malformed object.
  json::Value toJson() const;
  static VpnError read(const json::Value& v);

 private:
  std::string domain_;
  int code_;
  std::string description_;
  json::Value userInfo_;
};

}  // namespace wren
