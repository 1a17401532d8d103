/*
 * Reduces a caught error of any type to one short word. The `exception_ptr` overload rethrows to
 * reach the object, the `std::exception` overload finds its concrete type, and a helper per type
 * maps its kind. Where a kind says only that connecting failed, the helper asks the overload for
 * socket codes or the one for message texts. Boost codes are rewrapped as standard ones so that
 * both share one mapping. The words returned are constants, so they stay valid after the error is
 * destroyed.
 */
#include "core/telemetry/RoadReportErrKind.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <initializer_list>
#include <string>

#include "core/roads/ApiRelay.h"
#include "core/roads/EdgeTunnel.h"
#include "core/roads/RoadFailure.h"
#include "core/telemetry/RoadReport.h"
#include "core/text/Unicode.h"
#include "platform/http/UrlError.h"
#include "platform/net/Resolver.h"

namespace wren::RoadReport {
namespace {

std::string_view urlErrorKind(const http::UrlError& e) {
  using C = http::UrlError::Code;
  switch (e.code()) {
    case C::timedOut: return "timeout";
    case C::cannotFindHost: return "dns";
    case C::cannotConnectToHost: return "refused";
    case C::networkConnectionLost: return "reset";
    case C::secureConnectionFailed:
    case C::serverCertificateUntrusted:
    case C::serverCertificateHasBadDate:
    case C::serverCertificateNotYetValid:
    case C::serverCertificateHasUnknownRoot: return "tls";
    default: return "other";
  }
}

std::string_view relayKind(const ApiRelay::TransportError& e) {
  using K = ApiRelay::TransportError::Kind;
  switch (e.kind()) {
    case K::timedOut: return "timeout";
    case K::untrusted: return "tls";
    case K::closed: return "reset";
    case K::malformed:
    case K::tooLarge: return "other";
    case K::connect: {
      // The socket's own code says what happened; its text is only a fallback (it may be translated).
      std::string_view word = errKind(e.code());
      return word != "other" ? word : errKind(std::string_view(e.text()));
    }
  }
  // Reached only by a value outside the listed kinds. The switch has no default, so compilers that
  // warn about unhandled enumerators can point out a new kind.
  return "other";
}

std::string_view edgeKind(const EdgeTunnel::Failure& e) {
  using K = EdgeTunnel::Failure::Kind;
  switch (e.kind()) {
    // Not "refused": that word is kept for a refused socket connection, so the two are counted
    // apart.
    case K::refused: return "http_other";
    case K::connect: return errKind(std::string_view(e.text()));
    case K::busy: return "http_429";
    case K::handshake:
    case K::untrusted: return "tls";
    case K::timedOut: return "timeout";
    case K::closed: return "reset";
    case K::tooLarge: return "other";
  }
  return "other";
}

std::string_view roadKind(const RoadFailure& e) {
  using K = RoadFailure::Kind;
  switch (e.kind()) {
    case K::timedOut: return "timeout";
    case K::untrusted: return "tls";
    // The kinds in these switches never name "stalled" or `closedByUs` themselves; for a
    // `RoadFailure` those words come only from the text of a `connect` failure.
    case K::connect: return errKind(std::string_view(e.what()));
    case K::refused: return "http_other";
    case K::busy: return "http_429";
    case K::closed: return "reset";
    case K::cancelled:
    case K::malformed:
    case K::badRequest:
    case K::tooLarge: return "other";
  }
  return "other";
}

bool isPosix(const std::error_category& c) { return c == std::generic_category() || c == std::system_category(); }

std::string_view boostKind(const boost::system::error_code& ec) {
  const auto& c = ec.category();
  // Boost's categories are other objects than the standard ones, so `isPosix` would not recognise
  // them. The errno value is kept and given the standard generic category: a Boost ETIMEDOUT
  // becomes "timeout".
  if (c == boost::system::generic_category() || c == boost::system::system_category())
    return errKind(std::error_code(ec.value(), std::generic_category()));
  // Resolver and TLS codes have their own number ranges, so the category alone decides. Asio's
  // end-of-file code belongs to its misc category and falls through to "other".
  if (c == boost::asio::error::get_netdb_category() || c == boost::asio::error::get_addrinfo_category()) return "dns";
  if (c == boost::asio::error::get_ssl_category() || c == boost::asio::ssl::error::get_stream_category()) return "tls";
  return "other";
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string_view errKind(const std::error_code& code) {
  // A zero code means no error, and numbers from a foreign category mean something else, so both
  // stop here. The comparisons below go through `std::errc` conditions and so hold for the generic
  // and the system category alike.
  if (!code || !isPosix(code.category())) return "other";
  if (code == std::errc::broken_pipe || code == std::errc::connection_aborted || code == std::errc::connection_reset)
    return "reset";
  if (code == std::errc::timed_out) return "timeout";
  if (code == std::errc::connection_refused) return "refused";
  return "other";
}

std::string_view errKind(std::string_view message) {
  // The order of the tests decides when a message holds several words, and the cause goes before
  // the layer: "TLS handshake timed out" is "timeout" and "connection reset during handshake" is
  // "reset". With the "tls" test first, both would become "tls".
  const std::string m = unicode::lower(message);
  if (containsAny(m, {"stalled after"})) return "stalled";
  if (containsAny(m, {"already closed"})) return closedByUs;
  if (containsAny(m, {"timed out", "timeout"})) return "timeout";
  if (containsAny(m, {"refused"})) return "refused";
  if (containsAny(m, {"reset", "broken pipe", "aborted"})) return "reset";
  if (containsAny(m, {"tls", "ssl", "certificate", "reality", "handshake"})) return "tls";
  if (containsAny(m, {"dns", "resolve", "nodename", "host not found"})) return "dns";
  return "other";
}

// The first type that matches wins, so the project's own errors, which carry a more precise kind,
// are tried before the general system errors. The pointer form of the cast gives null on a
// mismatch instead of throwing. A new error type needs its line above any base class that is also
// listed.
std::string_view errKind(const std::exception& error) {
  if (const auto* e = dynamic_cast<const http::UrlError*>(&error)) return urlErrorKind(*e);
  if (const auto* e = dynamic_cast<const ApiRelay::TransportError*>(&error)) return relayKind(*e);
  if (const auto* e = dynamic_cast<const EdgeTunnel::Failure*>(&error)) return edgeKind(*e);
  if (const auto* e = dynamic_cast<const RoadFailure*>(&error)) return roadKind(*e);
  if (dynamic_cast<const net::LookupError*>(&error) != nullptr) return "dns";
  if (const auto* e = dynamic_cast<const std::system_error*>(&error)) return errKind(e->code());
  if (const auto* e = dynamic_cast<const boost::system::system_error*>(&error)) return boostKind(e->code());
  return "other";
}

std::string_view errKind(std::exception_ptr error) {
  // Rethrowing a null pointer is undefined behaviour, so this test has to come first.
  if (!error) return "other";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errKind(e);
  } catch (...) {
    return "other";
  }
}

}  // namespace wren::RoadReport
