#pragma once
// Reading the service's signed endpoint list from Nostr relays: a public note (kind 37281, content in
// the clear) and a group note (kind 37282 or the group key's kind, content sealed with AES-256-GCM
// under the group key), both accepted only from the deployment's note-signing key. Whether a note's
// content is a valid list is the caller's to decide; the Nostr signature itself is not checked here.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/nostr/RelaySocket.h"
#include "platform/async/Clock.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"

namespace wren {

class Random;
struct Deployment;

struct NostrMirror {
  static constexpr std::int64_t publicKind = 37281;
  static constexpr std::int64_t groupKind = 37282;
  static constexpr std::string_view publicTag = "sid-5l9l57p4";
  /// Longest note content taken, in characters.
  static constexpr std::size_t maxContent = 32768;

  /// The key to the group note, as the service hands it out.
  struct GroupKey {
    std::string k;                    ///< standard base64 of the 32-byte AES-256-GCM key
    std::string d;                    ///< the group note's "d" tag: 20 lower-case hex digits
    std::optional<std::int64_t> kind; ///< absent: `groupKind`

    /// `k` decodes to 32 bytes and `d` is 20 characters of 0-9 and a-f; `kind` is not checked.
    bool valid() const;
    /// The note kind to read.
    std::int64_t noteKind() const { return kind.value_or(groupKind); }
    /// JSON form {"k","d","kind"}: "k" and "d" required; "kind" optional and left out when absent.
    /// `read` throws json::Error.
    static GroupKey read(const json::Value& v);
    void write(json::Ordered& out) const;
    friend bool operator==(const GroupKey&, const GroupKey&) = default;
  };

  /// ["REQ","s<100000..999999>",{"authors":[author],"kinds":[kind],"#d":[d],"limit":1}], compact; the
  /// subscription number drawn from `random`.
  static std::string request(std::int64_t kind, std::string_view d, Random& random, const Deployment& deployment);

  struct Pick {
    std::optional<std::string> content;
    bool done = false;  ///< the relay ended its stored events or closed the subscription
  };
  /// Reads one relay message: the content of an accepted note, "done" for EOSE and CLOSED, neither
  /// for anything else.
  static Pick pick(std::string_view message, std::int64_t kind, std::string_view d, const Deployment& deployment);

  /// The plaintext of a group note's content. Throws BackupEndpoints::Refused "bad group note" (not
  /// base64, under 28 bytes, not UTF-8) or CryptoError when the key does not open it.
  static std::string open(ByteView key, std::string_view content);

  /// Reads one note from one relay: (host, kind, "d") to its content; throws on any failure.
  using Reader = std::function<boost::asio::awaitable<std::string>(std::string host, std::int64_t kind, std::string d)>;

  /// The limits of one read.
  struct ReadOptions {
    /// How long the relay gets, after the request went out, to send an accepted note.
    Clock::Duration timeout = std::chrono::seconds(6);
    /// Messages read before giving up on the relay.
    int maxMessages = 20;
    RelaySocket::Options socket{.requestTimeout = std::chrono::seconds(6),
                                .resourceTimeout = std::chrono::seconds(8),
                                .maxMessage = 1 << 20};
  };

  /// The content of the newest note of `kind` with tag `d` by the deployment's author on `host`,
  /// over a socket of its own that is closed with code 1001 on every path. Runs on the caller's
  /// executor; the time-out runs on `clock`. Throws BackupEndpoints::Refused: "bad relay" (no valid
  /// address), "relay timeout", "relay has no sign" (the relay ended its stored notes or closed the
  /// subscription first), "no sign in 20 messages"; or the transport's UrlError. A cancelled caller
  /// gets the cancellation once the socket is closed.
  static boost::asio::awaitable<std::string> read(std::string host, std::int64_t kind, std::string d, Clock& clock,
                                                  Random& random, const Deployment& deployment,
                                                  ReadOptions options);
  static boost::asio::awaitable<std::string> read(std::string host, std::int64_t kind, std::string d, Clock& clock,
                                                  Random& random, const Deployment& deployment);
  /// `read` as a Reader. The clock, randomness and deployment must outlive every read it starts.
  static Reader reader(Clock& clock, Random& random, const Deployment& deployment, ReadOptions options);
  static Reader reader(Clock& clock, Random& random, const Deployment& deployment);

  /// The note text to verify from `host`: the group note's plaintext when a valid group key opens it,
  /// else the public note's content (the group note's failure is dropped). Throws what reading the
  /// public note throws. Runs on the caller's executor; cancellation goes to `read`.
  static boost::asio::awaitable<std::string> place(std::string host, std::optional<GroupKey> group, Reader read);
};

}  // namespace wren
