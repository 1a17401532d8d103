/*
 * Splits an https address into the parts a connection and a request need, and turns low-level
 * failures into URL errors. The target from parseUrl feeds connectName, which picks only the name
 * to dial; the host in the target stays unchanged for the certificate check. On failure,
 * failTransport throws by itself, while certificateCode just returns a kind for the caller to
 * throw. Nothing here keeps state between calls.
 */
#include "platform/http/Transport_p.h"

#include "platform/async/Clock.h"
#include "platform/deploy/Deployment.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace wren::http::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Code = UrlError::Code;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

std::string connectName(const std::map<std::string, std::string>& overrides, const Target& t) {
  // Matched by host alone, whatever the port. The target's host is already lower case, so an
  // override key with capitals never matches.
  if (auto over = overrides.find(t.host); over != overrides.end()) return over->second;
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(t.port.data(), t.port.data() + t.port.size(), port);
  // The whole text must be a number that fits 16 bits: "443" goes on to the table, while "70000"
  // or "80a" skips it.
  if (ec != std::errc{} || end != t.port.data() + t.port.size()) return t.host;
  if (auto address = Deployment::compiled().resolve.lookup(t.host, port)) return *address;
  return t.host;
}

Target parseUrl(const std::string& text, std::string_view scheme) {
  auto u = boost::urls::parse_uri(text);
  if (!u) throw UrlError(Code::badURL, "bad URL");
  if (lower(u->scheme()) != scheme) throw UrlError(Code::unsupportedURL, "only " + std::string(scheme) + " is supported");
  Target t;
  t.host = lower(u->encoded_host().decode());
  // The encoded form keeps its brackets, so "[::1]" is replaced by "::1" for lookup and
  // connecting.
  if (u->host_type() == boost::urls::host_type::ipv6) t.host = u->host_ipv6_address().to_string();
  if (t.host.empty()) throw UrlError(Code::badURL, "no host");
  t.port = u->has_port() && !u->port().empty() ? std::string(u->port()) : "443";
  t.target = std::string(u->encoded_path());
  if (t.target.empty()) t.target = "/";
  if (u->has_query()) t.target += "?" + std::string(u->encoded_query());
  t.hostHeader = std::string(u->encoded_host_and_port());
  return t;
}

void failTransport(const boost::system::error_code& ec, const char* step) {
  std::string text = std::string(step) + ": " + ec.message();
  auto fail = [&](Code code, std::error_code system = {}) { throw UrlError(code, text, system); };
  // Must come before the system-category branch: Asio's abort is a system error and would end
  // there as cannotConnectToHost.
  if (ec == asio::error::operation_aborted) fail(Code::cancelled);
  if (ec == beast::error::timeout) fail(Code::timedOut);
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again || ec == asio::error::no_data ||
      ec == asio::error::no_recovery)
    fail(Code::cannotFindHost);
  // The two Beast codes belong to the HTTP category tested next, which would report a dropped
  // connection as a bad response.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == beast::http::error::end_of_stream ||
      ec == beast::http::error::partial_message)
    fail(Code::networkConnectionLost);
  if (ec.category() == beast::http::make_error_code(beast::http::error::bad_method).category())
    fail(Code::badServerResponse);
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category()) {
    auto code = std::make_error_code(static_cast<std::errc>(ec.value()));
    if (code == std::errc::timed_out) fail(Code::timedOut, code);
    if (code == std::errc::network_unreachable || code == std::errc::network_down)
      fail(Code::notConnectedToInternet, code);
    if (code == std::errc::connection_reset || code == std::errc::broken_pipe || code == std::errc::connection_aborted)
      fail(Code::networkConnectionLost, code);
    // Other system errors end here whatever the step, a refused connection among them.
    fail(Code::cannotConnectToHost, code);
  }
  fail(Code::secureConnectionFailed);
  // The lambda above is not marked noreturn, so this throw shows that the function cannot return.
  throw UrlError(Code::secureConnectionFailed, text);
}

UrlError::Code certificateCode(int verifyError) {
  switch (verifyError) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return Code::serverCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID: return Code::serverCertificateNotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return Code::serverCertificateHasUnknownRoot;
    // A host name mismatch lands here, as does X509_V_OK.
    default: return Code::serverCertificateUntrusted;
  }
}

std::chrono::steady_clock::duration steady(std::chrono::duration<double> d) {
  // A deadline is now plus this: "never" is thirty years, so that the sum cannot overflow.
  return std::min<Clock::Duration>(secondsToDuration(d.count()), std::chrono::hours(24 * 365 * 30));
}

}  // namespace wren::http::detail
