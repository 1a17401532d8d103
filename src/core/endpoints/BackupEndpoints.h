#pragma once
// Signed endpoint lists: where the client finds further roads to the service (API bases, TCP relays,
// edge hosts, Nostr boards and inbox relays) when the API host cannot be reached. The service
// publishes each list as a small JSON envelope tagged "wren-endpoints-1" whose payload is signed with
// Ed25519 under one of the deployment's two signer keys; `verify` is the one gate every list passes
// before any entry of it is used, and a list kept for later is verified again before each use.
//
// The list is published in many places at once (static copies on web hosts, a DNS TXT record read
// over DNS-over-HTTPS, notes on Nostr relays called boards); `fetch` asks them all and keeps the
// best verified list. Everything here holds no state; all but `fetch`, `round` and `download` is
// pure and runs on any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

#include "core/nostr/NostrMirror.h"
#include "platform/bytes/Bytes.h"

namespace wren {
struct Deployment;
struct Environment;
namespace net {
class Resolver;
}
namespace tls {
class TrustStore;
}
}  // namespace wren

namespace wren::BackupEndpoints {

/// The only accepted envelope format, also the first line of the signed message.
inline constexpr std::string_view format = "wren-endpoints-1";
/// How long after its issue time a list still serves for its boards, whatever its expiry.
inline constexpr std::int64_t boardsKeepSeconds = 5184000;
/// Most board names kept from one payload field.
inline constexpr std::size_t maxBoards = 16;

/// Limits of `verify`.
inline constexpr std::size_t maxEnvelopeBytes = 16384;
inline constexpr std::int64_t allowedSkewSeconds = 172800;
inline constexpr std::size_t maxApiBases = 8;
inline constexpr std::size_t maxRelays = 16;
inline constexpr std::size_t maxEdges = 4;
inline constexpr std::size_t maxBoardName = 100;

/// The key table: key id ("k1", "k2") to the signer's Ed25519 public key in standard base64.
/// (`Deployment::endpointSignerKeys` has this form.)
using KeyTable = std::map<std::string, std::string>;

/// The compiled deployment's signer keys: the table the API client engine passes.
const KeyTable& publicKeys();

/// A verified list.
struct EndpointList {
  std::int64_t version = 0;
  std::int64_t issuedAt = 0;   ///< Unix seconds
  std::int64_t expiresAt = 0;  ///< Unix seconds
  /// "https://" and the host, with ":" and the port when given; no duplicates, at most 8.
  std::vector<std::string> apiBases;
  /// "a.b.c.d:port" as written; no duplicates, at most 16.
  std::vector<std::string> relays;
  /// Acceptable edge hosts in lower case; no duplicates, at most 4.
  std::vector<std::string> edges;
  /// The envelope exactly as verified: what a caller stores and verifies again later.
  std::string raw;
  /// Cleaned board names (relays carrying copies of the list) and inbox relays, at most 16 each.
  std::vector<std::string> nostrSign;
  std::vector<std::string> nostrInbox;

  friend bool operator==(const EndpointList&, const EndpointList&) = default;
};

/// A refused list, or a failed source of one. `reason` is a short lower-case English text.
class Refused : public std::exception {
 public:
  explicit Refused(std::string reason) : reason(std::move(reason)) {}
  std::string reason;
  const char* what() const noexcept override { return reason.c_str(); }
  friend bool operator==(const Refused& a, const Refused& b) { return a.reason == b.reason; }
};

/// Checks an envelope and returns its list, or throws Refused naming the first rule broken: its size,
/// its form, its format, its key id, the signature (over "wren-endpoints-1", a line feed and the
/// payload bytes), the payload's form, its times against `now` (for its roads: before "expires_at";
/// for its boards (`forBoards`): at most `boardsKeepSeconds` after "issued_at"; never issued more
/// than `allowedSkewSeconds` ahead of now), its version against `minVersion`, and each API base and
/// relay. Edge hosts and boards that fail their rules are left out, never refused. The service domain
/// and the edge suffixes are the deployment's.
EndpointList verify(std::string_view envelope, std::chrono::system_clock::time_point now, std::int64_t minVersion,
                    const KeyTable& keys, bool forBoards, const Deployment& deployment);
/// The same under the compiled deployment's rules.
EndpointList verify(std::string_view envelope, std::chrono::system_clock::time_point now, std::int64_t minVersion,
                    const KeyTable& keys, bool forBoards = false);

/// Ed25519 verification; false unless the key is 32 bytes, the signature 64 and it verifies.
bool ed25519Valid(ByteView publicKey, ByteView message, ByteView signature);

/// One "api_bases" entry, normalised (one trailing "/" removed); throws Refused "base not https",
/// "base has a path", "bad port" or "base host not allowed" (the host must be a lower-case subdomain
/// of `serviceDomain`).
std::string checkBase(std::string_view base, std::string_view serviceDomain);
/// One "relays" entry unchanged; throws Refused "relay not ip:port" unless it is a dotted-quad IPv4
/// address without leading zeros, ":" and a port from 1 to 65535.
std::string checkRelay(std::string_view relay);
/// The names trimmed of spaces and tabs, lower-cased, without duplicates and without names that fail
/// `boardAllowed`, at most `maxBoards`.
std::vector<std::string> boardNames(const std::optional<std::vector<std::string>>& names, std::string_view serviceDomain);
/// Whether a name (taken as given) may serve as a board: a host name of at most 100 characters that
/// is not a dotted number and does not end with the service domain, ".local" or ".internal".
bool boardAllowed(std::string_view name, std::string_view serviceDomain);
bool boardAllowed(std::string_view name);

// --- Sources and the fetch race

/// The caller refreshes in the background once its stored list was issued this long ago (seconds).
inline constexpr std::int64_t warmAge = 86400;
/// The caller's least interval between two fetches (seconds).
inline constexpr std::int64_t fetchEvery = 120;
/// The most untried roads the caller's request fallback takes from a freshly fetched list.
inline constexpr std::size_t maxAttempts = 8;
/// The largest download body and decoded TXT content taken from any source.
inline constexpr std::size_t maxSourceBytes = 16384;
/// How long a race goes on after its first verified list.
inline constexpr std::chrono::milliseconds raceGrace{400};
/// Source prefixes: a Nostr board ("nostr:" + relay host) and a DNS-over-HTTPS query ("doh:" + URL);
/// any other source is the HTTPS URL of a static copy.
inline constexpr std::string_view boardPrefix = "nostr:";
inline constexpr std::string_view dohPrefix = "doh:";

/// The compiled deployment's built-in sources, in order (web copies, the DNS-over-HTTPS query, the
/// configuration host, then the boards).
const std::vector<std::string>& mirrors();

/// The envelope carried by a DNS-over-HTTPS JSON reply: the "data" of its TXT answers (type 16) in
/// order, joined, through `decodeTXT`. Nothing when the reply is no such JSON or has no TXT answer.
std::optional<Bytes> decodeDoH(ByteView reply);
/// TXT text with quotes, spaces, tabs and line breaks removed, decoded as strict standard base64;
/// nothing when that fails or gives more than `maxSourceBytes`.
std::optional<Bytes> decodeTXT(std::string_view text);
/// The names of `first` then `second`, each once (exact comparison), at most `maxBoards`.
std::vector<std::string> mergeBoards(const std::vector<std::string>& first, const std::vector<std::string>& second);
/// `sources` unchanged when `signedBoards` is empty; otherwise its web sources in order, then
/// "nostr:" + each of `mergeBoards(signedBoards, the hosts of its boards)`.
std::vector<std::string> withSignedBoards(const std::vector<std::string>& sources,
                                          const std::vector<std::string>& signedBoards);

/// Fetches one web source: URL → body. May throw anything; a race takes a failure as no list.
using Downloader = std::function<boost::asio::awaitable<Bytes>(std::string url)>;

/// Limits of `download`. The defaults are the production values.
struct DownloadOptions {
  /// Idle limit (each step or byte) and total limit of one download.
  std::chrono::duration<double> requestTimeout{6};
  std::chrono::duration<double> resourceTimeout{12};
  /// The largest body taken.
  std::size_t limit = maxSourceBytes;
  /// Anchors beside the system's; none means the deployment's. No pinning: these hosts are not ours.
  std::shared_ptr<const tls::TrustStore> trust;
  /// Name lookups (the deployment's resolve table applies); none: `resolve`, then the system.
  const net::Resolver* resolver = nullptr;
  std::map<std::string, std::string> resolve;
};

/// GETs `url` ("Accept: application/json") in a fresh session without cookies or cache, reading the
/// body as it arrives: a status other than 200 throws Refused "http status"; an announced length
/// above `options.limit` throws Refused "too large" before any body is read, and a body that grows
/// past it is cut there (the connection closed) with the same refusal. Transport failures throw
/// http::UrlError. Runs on the caller's executor; cancelling the caller ends it as
/// UrlError `cancelled`.
boost::asio::awaitable<Bytes> download(std::string url, DownloadOptions options = {});
/// `download` with fixed options, as a race's downloader.
Downloader downloader(DownloadOptions options = {});

/// Waits of the race. The default is the production value.
struct RaceOptions {
  std::chrono::duration<double> grace = raceGrace;
};

/// What a race needs besides its sources.
struct RaceInputs {
  /// The time every list is verified against.
  std::chrono::system_clock::time_point now;
  /// Lists with a lower version are refused.
  std::int64_t minVersion = 0;
  KeyTable keys;
  /// Empty: `download` with the production limits and the environment's resolver.
  Downloader download;
  /// Opens the boards' group note when it is valid; none: the public note only.
  std::optional<NostrMirror::GroupKey> groupKey;
  /// Reads one note from one board; empty: `NostrMirror::read` with its production limits, the
  /// environment's clock and randomness, and the compiled deployment.
  NostrMirror::Reader nostrRead;
};

/// One race over `sources`, each at once as a child task: web sources through `inputs.download`
/// ("doh:" ones through `decodeDoH`), boards through `NostrMirror::place`; every text goes through
/// `verify` (not for boards) and failures of any kind give no list. The first verified list starts
/// the grace (`options.grace` on `clock`); a later list wins only with a higher version; when the
/// grace ends, or every source has answered, the race returns the best list. Sources that are no
/// valid URL are skipped. Never fails but for the caller's cancellation (`operation_aborted`);
/// returns only after every child task has ended. Runs its children on a strand of the caller's
/// executor; `download` and `nostrRead` may be called concurrently. The grace runs on the
/// environment's clock.
boost::asio::awaitable<std::optional<EndpointList>> round(const Environment& env, std::vector<std::string> sources,
                                                          RaceInputs inputs, RaceOptions options = {});

/// The best verified list from `sources`: when there are both web sources and boards, a race over
/// the web sources first and over the boards only when it found nothing; otherwise one race over
/// all. An empty list gives nothing at once. Fails only when the caller is cancelled, as `round`.
boost::asio::awaitable<std::optional<EndpointList>> fetch(const Environment& env, std::vector<std::string> sources,
                                                          RaceInputs inputs, RaceOptions options = {});

}  // namespace wren::BackupEndpoints
