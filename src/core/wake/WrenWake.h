#pragma once
// Wake packets: one sealed UDP datagram per server, carrying the wake ticket the service issued with
// the device profile and a signature made with the device's request-proof key, sealed to the
// service's wake key; a server that accepts it answers with a sealed one-byte status (0: awake).
//
// Packet: a 12-byte header in RTP fixed-header form (0x80, 0x60, 6 random bytes, the day marker),
// the sender's ephemeral X25519 public key, then ChaCha20-Poly1305 (zero nonce, the header as
// associated data) of "WW1", the ticket, the proof key (DER), the time, a nonce and the signature,
// under a key derived per packet with HKDF-SHA256. The pure steps are here; `wakeAll` sends.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace wren {

class Clock;
class Random;
class X25519PrivateKey;
struct Environment;
struct TunnelPlan;

namespace WrenWake {

using Time = std::chrono::system_clock::time_point;

/// The reply status of a server that is awake.
inline constexpr int awake = 0;
/// How long each exchange waits for its reply, in milliseconds.
inline constexpr int waitMs = 300;
/// At most this many hosts are woken per plan.
inline constexpr std::size_t maxTargets = 8;

/// The two labels shared with the service (deployment values).
struct Labels {
  std::string wake;  ///< 12 bytes: HKDF info of the packet key, first line of the chip message
  std::string day;   ///< 14 bytes: prefix of the dated text behind the day marker
  /// The compiled deployment's labels.
  static Labels compiled();
};

/// A parsed wake ticket.
struct Ticket {
  std::string node;  ///< ASCII
  Bytes wgPub;       ///< 32 bytes
  Time expires;
  Bytes raw;  ///< the whole decoded ticket, as it travels in the packet

  /// Its expiry lies more than 60 seconds after `now`.
  bool usable(Time now) const;
};

/// A packet ready to send, and the key that opens its reply.
struct Sealed {
  Bytes packet;
  Bytes key;
};

/// Thrown by `seal` for inputs of the wrong sizes.
class WakeError : public std::invalid_argument {
 public:
  enum class Kind { badParts };
  WakeError() : std::invalid_argument("wake packet parts of the wrong size") {}
  Kind kind() const { return Kind::badParts; }
};

/// What a wake needs of the device's request-proof key (P-256). Either may throw when the key
/// cannot be found, made or used; the wake then counts as not awake.
struct ProofKey {
  std::function<Bytes()> publicKeyDER;     ///< DER SubjectPublicKeyInfo, 91 bytes for P-256
  std::function<Bytes(ByteView)> signRaw;  ///< ECDSA P-256 over SHA-256, X9.62 DER
};

/// The ticket of standard base64 text, or nothing (not base64, shorter than 82 bytes, not version
/// 1, a node name that does not fit or is not ASCII).
std::optional<Ticket> parseTicket(std::string_view text);
/// The signed text: label, node, base64 of wgPub, decimal Unix time, hex nonce and hex SHA-256 of
/// the ticket, joined by line feeds.
Bytes chipMessage(const Ticket& ticket, std::int64_t unix, ByteView nonce, const Labels& labels);
/// 16 random bytes.
Bytes newNonce(Random& random);
/// The first four bytes (big-endian) of HMAC-SHA256, keyed by the raw wake key, over the day label
/// and the UTC date of `day` as "yyyy-MM-dd".
std::uint32_t marker(ByteView wakePub, Time day, const Labels& labels);
/// Seals one packet. Throws WakeError for a wake key that is not 32 bytes of base64, a nonce that
/// is not 16 bytes, a signature not 1..255 bytes, a DER key not 1..65535 bytes or a ticket over
/// 65535 bytes; throws CryptoError when the key agreement fails. `ephemeral` must be used once.
Sealed seal(std::string_view wakePubB64, const Ticket& ticket, ByteView chipDER, std::int64_t unix,
            ByteView nonce, ByteView sig, Time now, const X25519PrivateKey& ephemeral, Random& random,
            const Labels& labels);
/// The datagram is the reply to `packet`: 29 bytes or more, 0x80 0x60, the packet's bytes 2..3 and
/// its marker plus one (bytes 4..7 are not compared).
bool isReply(ByteView packet, ByteView reply);
/// The status in a reply sealed under `key`; nothing when it does not open to exactly one byte.
std::optional<int> openReply(ByteView key, ByteView reply);

Bytes le32(std::uint32_t v);
Bytes be32(std::uint32_t v);
/// Lower-case hexadecimal, two digits per byte.
std::string hex(ByteView bytes);

/// The plan's profile carries a wake ticket and key, and the ticket parses and is usable at `now`.
bool usable(const TunnelPlan& plan, Time now);

/// The wake's timing, shortened by tests.
struct Options {
  std::chrono::milliseconds wait{waitMs};
};

/// Wakes up to 8 distinct hosts of the plan at once (hosts that are empty or begin with "loc:" are
/// skipped; the first hop of a host gives its port), each with its own nonce, signature, ephemeral
/// key and packet. True when any server answered `awake`. Waits for every exchange, each at most
/// `options.wait` on `env.clock` (host names looked up through `env.resolver` within that time);
/// nothing is thrown, logged or stored. Runs on the caller's executor; a cancelled caller ends the
/// waits at once (and the answer is false).
boost::asio::awaitable<bool> wakeAll(const Environment& env, const TunnelPlan& plan, const ProofKey& proofKey,
                                     const Labels& labels = Labels::compiled(), Options options = {});

/// One target: signs, seals and exchanges; the reply's status, or nothing.
boost::asio::awaitable<std::optional<int>> wakeOne(const Environment& env, const Ticket& ticket,
                                                   std::string wakePub, Bytes chipDER, std::string host,
                                                   std::int64_t port, const ProofKey& proofKey,
                                                   const Labels& labels, Options options = {});

/// Sends `packet` as one datagram to host:port and gives the first non-empty answer of `match` for a
/// datagram that comes back within `wait`; nothing on a port outside 0..65535, a failure or the
/// end of the wait. Datagrams that do not match are ignored.
boost::asio::awaitable<std::optional<int>> exchange(const Environment& env, std::string host,
                                                    std::int64_t port, Bytes packet,
                                                    std::function<std::optional<int>(ByteView)> match,
                                                    std::chrono::milliseconds wait);

}  // namespace WrenWake
}  // namespace wren
