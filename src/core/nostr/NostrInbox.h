#pragma once
// The sealed Nostr inbox: an allowed API request sealed to the service (X25519 and ML-KEM-768 into
// HKDF-SHA256, AES-256-GCM over a padded block), posted as a proof-of-work-stamped Nostr event signed
// with a throw-away BIP-340 key; the service's answer, signed with Ed25519 and ML-DSA-65, is opened
// only by the request that made it. This header holds the sealing and opening and the helpers around
// them (padding, the day's inbox tag, relay messages, bounded inflation); the relay exchange sits on
// top of them.
//
// Every function here is synchronous and touches no shared state. The service's keys and labels come
// from a deployment unit (the compiled one unless a caller hands in another).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/nostr/RelaySocket.h"
#include "platform/bytes/Bytes.h"
#include "platform/crypto/X25519PrivateKey.h"

namespace wren {

struct Deployment;

struct NostrInbox {
  /// The sizes a sealed plaintext is padded to; nothing travels at its true size.
  static constexpr std::array<std::size_t, 4> buckets{2048, 4096, 8192, 16384};
  static constexpr int requestKind = 9281;
  static constexpr int answerKind = 9282;
  /// Leading zero bits the exchange asks of a request event's id.
  static constexpr int defaultPowBits = 16;
  /// Longest answer content taken from a relay, in characters.
  static constexpr std::size_t maxAnswerContent = 199999;
  /// Largest decompressed answer body.
  static constexpr std::size_t maxInflatedBody = 1048576;

  /// The inbox's error. `reason()` is an English text for `badAnswer`, empty otherwise.
  class Failure : public std::runtime_error {
   public:
    enum class Kind { badAnswer, unavailable, notAllowed, tooLarge, noAnswer };
    explicit Failure(Kind kind, std::string reason = {});
    Kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }

   private:
    Kind kind_;
    std::string reason_;
  };

  /// A sealed request waiting for its answer. Never changed after sealing; may be read from several
  /// tasks at once.
  struct Pending {
    std::string eventJSON;  ///< the signed event, compact JSON, posted as it is
    std::string replyTag;   ///< 20 hex digits: the answer's "x" tag
    std::string id;         ///< 32 hex digits: the inner request's id, which the answer echoes
    X25519PrivateKey priv;  ///< the request's ephemeral agreement key
    Bytes ssX;              ///< X25519 shared secret with the service
    Bytes ssKem;            ///< ML-KEM-768 shared secret
  };

  /// One API request to seal.
  struct Request {
    std::string method;
    std::string path;  ///< query included
    std::map<std::string, std::string> headers;
    std::optional<Bytes> body;
  };

  struct Answer {
    std::int64_t status = 0;
    Bytes body;
  };

  // --- Padding, tags and relay messages

  /// The payload behind a 4-byte big-endian length, zero-filled to the smallest bucket that holds it.
  /// Throws Failure(tooLarge) for a payload over 16380 bytes.
  static Bytes pad(ByteView payload);
  /// The payload of a padded frame. Throws Failure(badAnswer) "not a bucket size" or "bad length".
  static Bytes unpad(ByteView frame);
  /// The day's inbox tag: 20 hex digits of HMAC-SHA256 under `key` over the tag label and `now`'s
  /// UTC date as "yyyy-MM-dd". Independent of the process locale and time zone.
  static std::string tag(ByteView key, std::chrono::system_clock::time_point now, const Deployment& deployment);
  static std::string tag(ByteView key, std::chrono::system_clock::time_point now);
  /// The inbox key when the caller holds no group key: SHA-256 of the deployment's seed label.
  static Bytes publicSeed(const Deployment& deployment);
  static Bytes publicSeed();
  /// The subscription for the answer: ["REQ",sub,{"kinds":[9282],"#x":[replyTag]}], compact.
  static std::string subscribe(std::string_view sub, std::string_view replyTag);
  /// The content of a relay message that is this subscription's answer event, else nothing.
  static std::optional<std::string> answerContent(std::string_view message, std::string_view sub,
                                                  std::string_view replyTag);
  /// The body of a base64 zlib stream (header and checksum skipped, not checked). Inflation stops as
  /// soon as more than `limit` bytes come out. Throws Failure(badAnswer) "bad zlib" or
  /// "bad compressed answer".
  static Bytes inflate(std::string_view text, std::size_t limit = maxInflatedBody);
  /// Whether the method (any case) and the path (before any "?") name a request the inbox carries.
  static bool allowedFor(std::string_view method, std::string_view path);
  /// A socket to the relay at "wss://" + host + "/", by default with the inbox's limits (10 s idle,
  /// 20 s in all, messages of at most 512 KiB); nothing when that is no valid URL. Throws UrlError
  /// when the relay cannot be reached. Runs on the caller's executor. Each conversation runs under
  /// `withinOrNothing` (platform/async/Within.h) and ends with `RelaySocket::converse`.
  static boost::asio::awaitable<std::unique_ptr<RelaySocket>> socket(std::string host, RelaySocket::Options options,
                                                                     const Deployment& deployment);

  // --- Sealing and opening

  struct RequestKeys {
    Bytes key;             ///< AES-256-GCM key
    std::string replyTag;  ///< 20 hex digits
  };
  static RequestKeys deriveReq(ByteView ssX, ByteView ssKem, ByteView aPub, ByteView kemCT,
                               const Deployment& deployment);
  static Bytes deriveAns(ByteView ssX, ByteView ssKem, ByteView ssE, ByteView bPub, const Deployment& deployment);

  /// The signed event JSON with a proof of work of `powBits` on the id: a fresh throw-away key, the
  /// nonce searched on `workers` threads of the search's own (0: the default count), all joined
  /// before it returns. Blocks the calling thread: never call it on a network thread. A stop
  /// requested on `stop` ends the search at once with Failure(noAnswer). Throws Failure(unavailable)
  /// when no key, nonce or signature can be made.
  static std::string signedEvent(int kind, std::string_view tag, std::string_view content, std::int64_t createdAt,
                                 int powBits, unsigned workers = 0, std::stop_token stop = {});

  /// Seals one request for the service and signs its event (see `signedEvent` for the thread it
  /// blocks and for `stop`). `serverX` and `serverKem` replace the deployment's keys when given.
  /// Throws Failure(tooLarge) when the request does not fit the largest
  /// bucket, Failure(unavailable) when a built-in key does not decode, CryptoError for a malformed
  /// supplied key.
  struct SealOptions {
    int powBits = defaultPowBits;
    unsigned workers = 0;
    std::optional<Bytes> serverX;
    std::optional<Bytes> serverKem;
    std::stop_token stop;
  };
  static std::shared_ptr<const Pending> seal(const Request& request, ByteView inboxKey,
                                             std::chrono::system_clock::time_point now, const SealOptions& options,
                                             const Deployment& deployment);
  static std::shared_ptr<const Pending> seal(const Request& request, ByteView inboxKey,
                                             std::chrono::system_clock::time_point now,
                                             const SealOptions& options);
  static std::shared_ptr<const Pending> seal(const Request& request, ByteView inboxKey,
                                             std::chrono::system_clock::time_point now);

  /// Checks both signatures of an answer content, that it belongs to `pending`, and opens it.
  /// `ed` and `ml` replace the deployment's answer-signing keys when given. Throws Failure(badAnswer)
  /// ("bad answer", "Ed25519 signature refused", "ML-DSA-65 signature refused", "answer not for this
  /// request", "answer for another request", and the texts of `unpad` and `inflate`); a malformed
  /// JSON plaintext throws the JSON layer's error. Changes nothing: further answers may be tried.
  static Answer open(std::string_view content, const Pending& pending, const std::optional<Bytes>& ed,
                     const std::optional<Bytes>& ml, const Deployment& deployment);
  static Answer open(std::string_view content, const Pending& pending, const std::optional<Bytes>& ed = {},
                     const std::optional<Bytes>& ml = {});
};

}  // namespace wren
