#pragma once
// The edge road: one API request carried inside a WebSocket through a cloud edge host. TCP and TLS
// go to the edge host, the connection upgrades to a WebSocket on `path`, and a second TLS session,
// to the API host and pinned as on the relay road, runs inside the binary frames. The edge sees the
// outer TLS and the WebSocket only; the request and its reply stay inside the inner TLS.
//
// This header holds the pure pieces (upgrade text, accept value, frames, host rule, order, failure
// kinds) and declares the exchange; the socket work lives in EdgeTunnelSend.cpp.

#include "core/roads/ApiRelay.h"
#include "core/roads/PinSet.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/error_code.hpp>

namespace wren {
class Random;
class ResolveTable;
namespace net {
class PathMonitor;
class Resolver;
}
}  // namespace wren

namespace wren::EdgeTunnel {

// ---- constants -------------------------------------------------------------------------------

/// The request target of the upgrade.
inline constexpr std::string_view path = "/v1/sync";
/// Added to the caller's time-out to give the deadline of one exchange: an edge whose container was
/// asleep takes this long to answer its first connection.
inline constexpr std::chrono::seconds coldStart{15};
/// Edge hosts the engine takes for one request.
inline constexpr std::size_t perRequest = 2;
/// Tunables of the engine's edge bookkeeping.
inline constexpr std::size_t maxKnown = 8;
inline constexpr std::chrono::seconds skipFor{1800};
inline constexpr std::chrono::seconds reportEvery{600};

/// The application-domain suffixes of the cloud platforms that host edges (four, each with its
/// leading dot); the deployment's.
const std::vector<std::string>& suffixes();
/// The built-in edge host list (one host); the deployment's.
const std::vector<std::string>& builtIn();

// ---- upgrade ---------------------------------------------------------------------------------

/// The upgrade request: GET `path`, Host, Upgrade, Connection, Sec-WebSocket-Key,
/// Sec-WebSocket-Version 13 and the User-Agent, and nothing else.
Bytes upgradeRequest(std::string_view host, std::string_view key);
/// A fresh Sec-WebSocket-Key: 16 random bytes in standard base64.
std::string newKey(Random& random);
/// The accept value the server must answer for `key`.
std::string accept(std::string_view key);

/// The parsed upgrade reply.
struct Upgrade {
  int status = 0;
  std::optional<std::string> accept;
  /// The edge's ticket, kept only when it is at most `maxTicket` visible ASCII characters.
  std::optional<std::string> ticket;
  friend bool operator==(const Upgrade&, const Upgrade&) = default;
};
inline constexpr std::size_t maxTicket = 199;

/// Reads the reply head (the text before its blank line). Nothing when there is no status line
/// with a numeric second piece.
std::optional<Upgrade> parseUpgrade(std::string_view head);

/// What the upgrade reply said, shared between the framer that reads it and the exchange that
/// judges the outcome; the exchange also keeps its inner trust verdict in a second box (status 1 =
/// refused). Every access holds `lock`.
struct Box {
  std::mutex lock;
  std::optional<std::string> ticket;
  std::optional<int> status;

  void set(std::optional<int> s, std::optional<std::string> t) {
    std::lock_guard guard(lock);
    status = s;
    ticket = std::move(t);
  }
  std::optional<int> readStatus() {
    std::lock_guard guard(lock);
    return status;
  }
  std::optional<std::string> readTicket() {
    std::lock_guard guard(lock);
    return ticket;
  }
};

// ---- frames ----------------------------------------------------------------------------------

/// One received frame.
struct Frame {
  enum class Kind {
    data,   ///< continuation, text or binary
    ping,
    close,
    other,  ///< pong and every reserved opcode
  };
  Kind kind = Kind::other;
  Bytes payload;  ///< kept for data and ping only

  friend bool operator==(const Frame& a, const Frame& b) {
    if (a.kind != b.kind) return false;
    return (a.kind != Kind::data && a.kind != Kind::ping) || a.payload == b.payload;
  }
};

/// The most payload bytes a received frame may announce.
inline constexpr std::uint64_t maxFramePayload = 1048576;

enum class FrameError { tooBig };
/// Thrown by `parseFrames`.
struct FrameFailure : std::exception {
  FrameError error = FrameError::tooBig;
  const char* what() const noexcept override { return "frame too big"; }
};

/// The stream error an exception stands for inside the WebSocket byte stream: a system error keeps
/// its code (a cancellation stays `operation_aborted`), anything else is a protocol error.
boost::system::error_code streamError(std::exception_ptr error);

/// One final, masked frame. Without a mask, four random bytes from the system's source are used.
Bytes frame(std::uint8_t opcode, ByteView payload, std::optional<std::array<std::uint8_t, 4>> mask = {});

struct Frames {
  std::vector<Frame> frames;
  std::size_t consumed = 0;  ///< bytes of whole frames; a trailing partial frame is not consumed
};
/// Reads every whole frame at the front of `buffer`, masked or not. Throws `FrameFailure` as soon
/// as a header announces more than `maxFramePayload` bytes, before its payload has arrived.
Frames parseFrames(ByteView buffer);

// ---- host rule and order ---------------------------------------------------------------------

/// Two or more dot-separated labels of lower-case letters, digits and hyphens, each 1 to 63 long,
/// none starting or ending with a hyphen. Linear in the host's length whatever the input: it runs
/// on names from signed endpoint lists too.
bool matchesHostPattern(std::string_view host);
/// The rule every edge host passes: lower case, at most 253 characters, the host pattern, and a
/// label before one of `suffixes`.
bool allowed(std::string_view host);
bool allowed(std::string_view host, const std::vector<std::string>& suffixes);

/// The first `n` of: the hosts equal to `remembered` in list order, then the others shuffled.
std::vector<std::string> order(const std::vector<std::string>& hosts, const std::optional<std::string>& remembered,
                               std::size_t n, Random& random);
std::vector<std::string> order(const std::vector<std::string>& hosts, const std::optional<std::string>& remembered,
                               std::size_t n);

/// The kind of the current network: "wifi", "cell", "wired" or "other" (also when the path cannot
/// be read), from the environment's path monitor. Any thread.
std::string netKey(net::PathMonitor& monitor);
/// The same from one reading of the routing table, for callers without an environment; starts
/// nothing that outlives the call.
std::string netKey();

// ---- the exchange ----------------------------------------------------------------------------

class Failure : public std::exception {
 public:
  enum class Kind {
    refused,    ///< the edge answered the upgrade with `status()` (neither 101 nor 429)
    connect,    ///< no connection, or it broke; `text()` describes it
    busy,       ///< the edge answered the upgrade with 429
    handshake,  ///< the stream ended with bytes that are not an HTTP reply
    timedOut,   ///< the deadline passed
    untrusted,  ///< the inner TLS to the API host failed the pinned check
    closed,     ///< cancelled, or the stream ended without a byte
    tooLarge,   ///< the inner reply's body is larger than the most a reply may hold
  };
  static Failure refused(int status);
  static Failure connect(std::string text);
  explicit Failure(Kind kind) : Failure(kind, 0, {}) {}

  Kind kind() const { return kind_; }
  int status() const { return status_; }
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return what_.c_str(); }
  friend bool operator==(const Failure& a, const Failure& b) {
    return a.kind_ == b.kind_ && a.status_ == b.status_ && a.text_ == b.text_;
  }

 private:
  Failure(Kind kind, int status, std::string text);
  Kind kind_;
  int status_;
  std::string text_;
  std::string what_;
};

/// The short name of an edge failure for the engine's reports: "http_other", "http_429",
/// "timeout", "tls" or "refused" (also for any error that is not a `Failure`).
std::string_view kind(const std::exception& error);
std::string_view kind(std::exception_ptr error);

/// Judges the edge host's certificate in place of the default check for its name.
using OuterTrust = std::function<bool(const tls::ServerTrust&)>;

struct SendOptions {
  /// Trust anchors beside the system's, for both TLS sessions; nothing means the deployment's.
  std::shared_ptr<const tls::TrustStore> trust;
  /// The instant pins are judged at; nothing means now.
  std::function<std::chrono::system_clock::time_point()> now;
  /// Added to the time-out for the exchange's deadline.
  std::chrono::duration<double> coldStart = EdgeTunnel::coldStart;
  /// Host names answered without DNS; nothing means the deployment's table. Ignored when
  /// `resolver` is given (its own table applies).
  const ResolveTable* resolve = nullptr;
  /// Looks up the edge host's name; null means the system's name servers after `resolve`.
  const net::Resolver* resolver = nullptr;
  /// The upgrade keys' and frame masks' source; null means the system's.
  Random* random = nullptr;
};

/// One exchange through the edge host at host:port (a port below 1 is used as 0, which fails with
/// `connect` "bad port" before any connection; one above 65535 as 65535). TCP must connect within
/// `timeout` rounded up to whole seconds (at least 1); the whole exchange ends by `timeout` +
/// `options.coldStart` with `timedOut`. The upgrade ticket, when the edge sent one, goes into the
/// inner request as "X-Wren-Edge". Any HTTP status of the inner reply is a result. Runs on the
/// calling coroutine's executor; throws `Failure` (and `ApiRelay::RequestError` before connecting);
/// cancelling the caller ends it with `closed`.
boost::asio::awaitable<ApiRelay::Reply> send(std::string host, int port, std::string method, std::string path,
                                             ApiRelay::Headers headers, std::optional<Bytes> body,
                                             std::chrono::duration<double> timeout, PinSet pinSet,
                                             OuterTrust outerTrust = {}, SendOptions options = {});

}  // namespace wren::EdgeTunnel
