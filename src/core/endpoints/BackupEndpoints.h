#pragma once
// Signed endpoint lists: where the client finds further roads to the service (API bases, TCP relays,
// edge hosts, Nostr boards and inbox relays) when the API host cannot be reached. The service
// publishes each list as a small JSON envelope tagged "wren-endpoints-1" whose payload is signed with
// Ed25519 under one of the deployment's two signer keys; `verify` is the one gate every list passes
// before any entry of it is used, and a list kept for later is verified again before each use.
//
// Everything here is pure: no state, any thread.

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

#include "platform/bytes/Bytes.h"

namespace wren {
struct Deployment;
}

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

}  // namespace wren::BackupEndpoints
