#pragma once
// The one error of everything that talks to the service. A reply outside 200..299 becomes an
// ApiError through decode(), whatever its body holds; a request that no road answered becomes
// network(): status 0, code "network". Thrown as an exception through the asynchronous code.

#include "core/records/JSONValue.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

class ApiError : public std::exception {
 public:
  /// HTTP status of the reply; 0 when no reply came.
  std::int64_t status = 0;
  /// The service's own code, "http_" followed by the status, or "network".
  std::string code;
  /// Text for the user.
  std::string message;
  /// The error body's other scalar members, as text.
  std::map<std::string, std::string> details;

  ApiError() = default;
  ApiError(std::int64_t status, std::string code, std::string message, std::map<std::string, std::string> details = {});

  /// The error a reply with `status` and `body` stands for. Never fails: a body that is empty, not
  /// JSON, or not an object leaves the code derived from the status and the message from `fallback`
  /// or "Something went wrong (<status>)."
  static ApiError decode(std::int64_t status, std::string_view body, const std::optional<std::string>& fallback = {});
  static ApiError decode(std::int64_t status, ByteView body, const std::optional<std::string>& fallback = {}) {
    return decode(status, asString(body), fallback);
  }
  /// Status 0, code "network", the given message, no details.
  static ApiError network(std::string message);

  /// The stored session is over: the code is one of "unauthorized", "proof_required",
  /// "invalid_proof", "device_removed", "signed_out_everywhere" (exact, case-sensitive).
  bool isAuthLoss() const;
  /// This build has been withdrawn: status 426.
  bool isRetiredBuild() const { return status == 426; }
  /// Where the replacement build is: the "update_url" detail when present and not empty.
  std::optional<std::string> updateUrl() const;

  const char* what() const noexcept override { return message.c_str(); }

  friend bool operator==(const ApiError& a, const ApiError& b) {
    return a.status == b.status && a.code == b.code && a.message == b.message && a.details == b.details;
  }
};

/// The declared record form of an error reply. Each key is optional; a present key of another type
/// fails the record. (decode() does not use it, so an odd body never makes error handling fail.)
struct ApiErrorBody {
  std::optional<std::string> error;
  std::optional<std::string> message;
  std::optional<std::string> code;
  std::optional<std::map<std::string, JSONValue>> details;

  bool operator==(const ApiErrorBody&) const = default;
  static ApiErrorBody read(const json::Value& v);
  void write(json::Ordered& out) const;
};

}  // namespace wren
