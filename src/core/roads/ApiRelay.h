#pragma once
// The relay road: one HTTP/1.1 request over TLS to the API host, carried through a host that only
// forwards TCP. TLS, its pinned trust check and the HTTP text run end to end between this client and
// the API host; the relay sees encrypted bytes only.

#include "core/roads/HttpText.h"
#include "core/roads/PinSet.h"
#include "core/roads/Road.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace wren {
class Clock;
struct FleetServer;
}  // namespace wren

namespace wren::net {
class Resolver;
}

namespace wren::tls {
class ServerTrust;
class TrustStore;
}  // namespace wren::tls

namespace wren::ApiRelay {

/// The API host name: TLS server name, host name of the trust check and the Host header.
std::string_view host();

// ---- request text and reply parsing (shared with the edge road) --------------------------------

using HttpText::Headers;
using HttpText::HeaderMap;
using HttpText::ParseError;
using HttpText::ParseFailure;
using HttpText::ReplyReader;
using HttpText::RequestError;
using HttpText::Response;
using HttpText::dechunk;
using HttpText::gunzip;
using HttpText::maxBody;
using HttpText::maxChunkLine;
using HttpText::maxHead;
using HttpText::parse;
using HttpText::unpack;

/// The bytes of one HTTP/1.1 request to the API host (`HttpText::request` with `host()`).
/// Throws `RequestError`.
Bytes request(std::string_view method, std::string_view path, const Headers& headers,
              const std::optional<Bytes>& body);

// ---- the exchange ----------------------------------------------------------------------------

class TransportError : public std::exception {
 public:
  enum class Kind { connect, timedOut, untrusted, closed, malformed, tooLarge };
  /// `connect` carries the platform's description and, when one exists, the socket error, so
  /// callers classify by `std::errc` values (connection_reset, timed_out, connection_refused, ...).
  TransportError(Kind kind, std::string text = {}, std::error_code code = {});
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const std::error_code& code() const { return code_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Kind kind_;
  std::string text_;
  std::error_code code_;
  std::string what_;
};

/// What `send` returns: the decoded body and the reply with its URL ("https://" + host() + path, or
/// the host's root when that is no URL). The road seam's reply itself.
using Reply = RoadReply;

struct SendOptions {
  /// Trust anchors beside the system's; nothing means the deployment's.
  std::shared_ptr<const tls::TrustStore> trust;
  /// The clock the pins' expiry is judged by; null means the system's wall clock. Must outlive
  /// the exchange.
  const Clock* clock = nullptr;
  /// Looks up the relay's name; null means the system's name servers after the deployment's table.
  /// Must outlive the exchange.
  const net::Resolver* resolver = nullptr;
};

/// One exchange: TCP to the relay, TLS with `host()` as server name (ALPN http/1.1, TLS 1.2 or
/// later) checked with `trusted` against `pinSet`, one request, the reply read until it parses.
/// Runs on the calling coroutine's executor. Ends within `timeout` after it starts, with exactly one
/// result. Throws `TransportError` (and `RequestError` before connecting). Cancelling the caller
/// ends the exchange with `closed`.
boost::asio::awaitable<Reply> send(std::string relayHost, int port, std::string method, std::string path,
                                   Headers headers, std::optional<Bytes> body,
                                   std::chrono::duration<double> timeout, PinSet pinSet,
                                   SendOptions options = {});

/// The pinned check for a TLS verify callback: the chain must verify for `hostName` (whatever
/// name the connection used) against the system's trust; while the pins apply to `hostName` at
/// `now`, one certificate of the verified chain must carry a pinned key. Notes no refusal.
bool trusted(const tls::ServerTrust& trust, std::string_view hostName, const PinSet& pinSet,
             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// ---- candidates and race ---------------------------------------------------------------------

struct Candidate {
  std::string host;
  int port = 0;
  /// host ":" port, no brackets even for IPv6.
  std::string key() const;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

/// The deployment's relay seed hosts (no port, no brackets); the app copies these into the API
/// client's configuration.
const std::vector<std::string>& seeds();
/// `hosts` with the brackets of bracketed IPv6 addresses taken off.
std::vector<std::string> bareHosts(const std::vector<std::string>& hosts);
inline const std::vector<int> ports{2095, 2082};
const std::vector<std::string>& entryCountries();
inline constexpr std::size_t maxHosts = 4;
inline constexpr bool relaysOnVPNServers = false;
inline constexpr std::chrono::seconds skipSeconds{600};

/// Every host (entry-country fleet servers when `vpnServers`, those reachable first, then seeds),
/// empties and repeats dropped, the first `maxHosts` kept, each on every port in order.
std::vector<Candidate> candidates(const std::vector<FleetServer>& fleet, const std::vector<std::string>& seeds,
                                  const std::vector<int>& ports, bool vpnServers);

/// Drops candidates skipped past `now`, and puts the one that worked first.
std::vector<Candidate> order(const std::vector<Candidate>& candidates, const std::optional<std::string>& worked,
                             const std::map<std::string, std::chrono::system_clock::time_point>& skippedUntil,
                             std::chrono::system_clock::time_point now);

/// Whether a plain TCP connection opens within `timeout`. Runs on the caller's executor; the
/// connection is closed as soon as its fate is known. A refused port answers at once.
/// `resolver` as in `SendOptions`.
boost::asio::awaitable<bool> tcpOpens(std::string host, int port, std::chrono::duration<double> timeout,
                                      const net::Resolver* resolver = nullptr);

/// Connects to every candidate at once; the first to open wins and the others are cancelled.
/// Nothing when the list is empty or nothing opens within about `timeout`.
boost::asio::awaitable<std::optional<std::string>> race(std::vector<Candidate> candidates,
                                                        std::chrono::duration<double> timeout,
                                                        const net::Resolver* resolver = nullptr);

}  // namespace wren::ApiRelay
