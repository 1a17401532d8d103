#pragma once
// The error word a failed road outcome is counted under: "timeout", "refused", "reset", "tls",
// "dns", "http_429", "http_other", "stalled", "closed_by_us" (RoadReport::closedByUs, which the
// recorder does not count) or "other". Socket errors are told apart by their symbolic codes
// (ECONNRESET, ETIMEDOUT, ...), never by numbers of one platform or by their text, which follows
// the process locale. Pure functions; any thread.

#include <exception>
#include <string_view>
#include <system_error>

namespace wren::RoadReport {

/// The word of any error: the URL session's `http::UrlError`, the relay's `ApiRelay::TransportError`,
/// the edge's `EdgeTunnel::Failure`, the road seam's `RoadFailure`, a failed name lookup, a socket
/// error (`std::system_error`, `boost::system::system_error`); "other" for anything else. Pass the
/// transport's own error where there is one: a `RoadFailure` has only its kind and text.
std::string_view errKind(const std::exception& error);
/// The same for a caught exception; "other" for one that is no `std::exception`, and for null.
std::string_view errKind(std::exception_ptr error);
/// A socket error: EPIPE, ECONNABORTED and ECONNRESET "reset"; ETIMEDOUT "timeout"; ECONNREFUSED
/// "refused"; any other code "other".
std::string_view errKind(const std::error_code& code);
/// The first of these found in the lower-cased message: "stalled after" → "stalled"; "already
/// closed" → "closed_by_us"; "timed out", "timeout" → "timeout"; "refused"; "reset", "broken pipe",
/// "aborted" → "reset"; "tls", "ssl", "certificate", "reality", "handshake" → "tls"; "dns",
/// "resolve", "nodename", "host not found" → "dns"; otherwise "other".
std::string_view errKind(std::string_view message);

}  // namespace wren::RoadReport
