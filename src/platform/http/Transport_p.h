#pragma once
// Private helpers shared by the URL-session stand-in's I/O files: address parsing, the mapping of
// transport and certificate failures onto URL error kinds, and the awaiting and timing helpers.

#include "platform/http/UrlError.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace wren::http::detail {

/// Completion token of an awaited operation that hands back its error code instead of throwing.
inline constexpr auto tuple = boost::asio::as_tuple(boost::asio::use_awaitable);

/// A timeout in seconds as a steady-clock duration: zero for none or a negative one, thirty years for
/// one beyond what the clock holds.
std::chrono::steady_clock::duration steady(std::chrono::duration<double> d);

struct Target {
  std::string host;        ///< lower case; an IPv6 literal without brackets
  std::string port;        ///< decimal
  std::string target;      ///< path and query, at least "/"
  std::string hostHeader;  ///< host and port as written in the address
};

/// Parses an absolute address whose scheme must be `scheme` (unsupportedURL otherwise, badURL when
/// it is no address).
Target parseUrl(const std::string& text, std::string_view scheme);

/// The name or address to connect to for `t`: the session's own override, else the deployment's
/// resolve table, else the host itself (looked up as usual).
std::string connectName(const std::map<std::string, std::string>& overrides, const Target& t);

/// Throws the URL error a failed transport step means, judged by symbolic codes.
[[noreturn]] void failTransport(const boost::system::error_code& ec, const char* step);

/// The certificate kind of a TLS failure from an OpenSSL verification code.
UrlError::Code certificateCode(int verifyError);

}  // namespace wren::http::detail
