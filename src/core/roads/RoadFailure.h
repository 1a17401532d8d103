#pragma once
// The one failure every road to the API ends with. Each road maps its own errors (socket codes, URL
// error categories, TLS verdicts) to these kinds at its boundary, so the road walk branches on one
// set and never sees a platform detail.

#include <stdexcept>
#include <string>
#include <string_view>

namespace wren {

class RoadFailure : public std::runtime_error {
 public:
  enum class Kind {
    cancelled,   ///< the caller gave up (its cancellation, or a trust refusal the caller asked for)
    timedOut,    ///< the request's time-out passed
    untrusted,   ///< the API host failed the pinned or system trust check
    connect,     ///< no connection: the name did not resolve, the port refused, the route is gone
    refused,     ///< the road's host answered, but would not carry the request (`status()` says how)
    busy,        ///< the road's host is overloaded and asked to come back later
    closed,      ///< the connection ended before a whole reply
    malformed,   ///< the bytes received are no valid reply
    badRequest,  ///< the request cannot be written (a method, path or header that would change its shape)
    tooLarge,    ///< the reply is larger than the request allows
  };

  RoadFailure(Kind kind, std::string text = {}, int status = 0, std::string detail = {});
  Kind kind() const { return kind_; }
  /// The status a `refused` or `busy` answer carried; 0 otherwise.
  int status() const { return status_; }
  /// One word more where the kind alone does not say what the transport saw, empty otherwise:
  /// for `connect`, "dns" (the name did not resolve), "refused" (the port refused), "reset",
  /// "timeout" (the connection attempt timed out), "tls" (no secure connection) or "offline" (this
  /// machine has no network); for `untrusted`, "pinned" (the pin check refused the host) or "tls";
  /// for `malformed`, "tls" (the edge's reply to the upgrade is no HTTP).
  const std::string& detail() const { return detail_; }

 private:
  Kind kind_;
  int status_;
  std::string detail_;
};

/// The kind's name for logs and reports ("cancelled", "timed_out", ...).
std::string_view name(RoadFailure::Kind kind);

}  // namespace wren
