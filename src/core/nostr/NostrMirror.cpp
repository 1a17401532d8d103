/*
 * Fetches a text published as a Nostr note, either encrypted for a group or public. The entry
 * point is place, which tries the group's note through a Reader, decrypts it with open and falls
 * back to the public note. A Reader made here runs read, which opens a socket, sends the
 * subscription from request and gives incoming messages to pick until one matches, the relay ends
 * the subscription, or the message or time limit is reached. Those last outcomes are reported as
 * BackupEndpoints::Refused.
 */
#include "core/nostr/NostrMirror.h"

#include <nlohmann/json.hpp>

#include "core/endpoints/BackupEndpoints.h"
#include "core/nostr/NostrTags.h"
#include "core/text/Unicode.h"
#include "platform/crypto/AesGcm.h"
#include "platform/crypto/CryptoError.h"
#include "platform/async/Within.h"
#include "platform/deploy/Deployment.h"
#include "platform/random/Random.h"
#include "platform/text/Ascii.h"

namespace wren {
namespace {

namespace asio = boost::asio;

// Reads messages until one carries an accepted note.
asio::awaitable<std::string> awaitNote(RelaySocket* socket, std::int64_t kind, std::string d, int maxMessages,
                                       const Deployment* deployment) {
  // Every message counts towards the limit, including unrelated ones, so a talkative relay cannot
  // keep the loop going. The socket and deployment are borrowed and have to outlive this
  // coroutine.
  for (int seen = 0; seen < maxMessages; ++seen) {
    const std::string message = co_await socket->receive();
    NostrMirror::Pick pick = NostrMirror::pick(message, kind, d, *deployment);
    if (pick.content) co_return std::move(*pick.content);
    if (pick.done) throw BackupEndpoints::Refused("relay has no sign");
  }
  throw BackupEndpoints::Refused("no sign in " + std::to_string(maxMessages) + " messages");
}

// The text goes out through a pointer because this coroutine itself returns nothing. The
// pointed-to string lives in the frame of read, which waits for the conversation to finish.
asio::awaitable<void> askForNote(RelaySocket* socket, std::string request, std::int64_t kind, std::string d,
                                 Clock* clock, NostrMirror::ReadOptions options, const Deployment* deployment,
                                 std::string* content) {
  co_await socket->send(std::move(request));
  // The timeout covers the wait for a note, not the send before it. It is turned into Refused so
  // that a slow relay looks like one without the note.
  try {
    *content = co_await within(*clock, options.timeout, awaitNote(socket, kind, std::move(d), options.maxMessages, deployment));
  } catch (const TimeoutError&) {
    throw BackupEndpoints::Refused("relay timeout");
  }
}

}  // namespace

// The key has to decode to 32 bytes, and the tag has to be 20 lower-case hex digits; "AB" in upper
// case is refused. The decoding in place relies on this check.
bool NostrMirror::GroupKey::valid() const {
  const auto key = base64::decode(k);
  if (!key || key->size() != 32 || d.size() != 20) return false;
  for (char c : d)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

NostrMirror::GroupKey NostrMirror::GroupKey::read(const json::Value& v) {
  if (!v.is_object()) throw json::Error("not an object");
  GroupKey key;
  // Both members are checked before either is read, because indexing a constant JSON object with a
  // missing key is undefined in nlohmann/json. The error names the member at fault.
  for (const char* name : {"k", "d"}) {
    const auto it = v.find(name);
    if (it == v.end()) throw json::Error("missing", name);
    if (!it->is_string()) throw json::Error("not a string", name);
  }
  key.k = v["k"].get<std::string>();
  key.d = v["d"].get<std::string>();
  // A null kind is treated like an absent one, while any other non-integer is an error. Whether
  // the key and tag are usable is left to valid.
  if (const auto kind = v.find("kind"); kind != v.end() && !kind->is_null()) {
    if (!kind->is_number_integer()) throw json::Error("not an integer", "kind");
    key.kind = kind->get<std::int64_t>();
  }
  return key;
}

void NostrMirror::GroupKey::write(json::Ordered& out) const {
  out["k"] = k;
  out["d"] = d;
  if (kind) out["kind"] = *kind;
}

// The subscription id is "s" and a random six-digit number, such as "s482913". The filter narrows
// by author, kind and "d" tag, and the limit of 1 asks the relay for just the newest match.
std::string NostrMirror::request(std::int64_t kind, std::string_view d, Random& random, const Deployment& deployment) {
  const std::string sub = "s" + std::to_string(random.between(100000, 999999));
  return json::write([&](json::Ordered& out) {
    out = json::Ordered::array();
    out.push_back("REQ");
    out.push_back(sub);
    json::Ordered filter = json::Ordered::object();
    filter["authors"] = json::Ordered::array({deployment.nostrAuthor});
    filter["kinds"] = json::Ordered::array({kind});
    filter["#d"] = json::Ordered::array({std::string(d)});
    filter["limit"] = 1;
    out.push_back(std::move(filter));
  });
}

// Has three outcomes: content for an accepted note, done when the relay has finished, and neither
// for a message to skip. The author, kind and tag are compared again here because a relay need not
// honour the filter.
NostrMirror::Pick NostrMirror::pick(std::string_view message, std::int64_t kind, std::string_view d,
                                    const Deployment& deployment) {
  Pick result;
  try {
    json::parse(message, [&](const json::Value& v) {
      if (!v.is_array() || v.empty() || !v[0].is_string()) return;
      const auto& type = v[0].get_ref<const std::string&>();
      // EOSE ends the stored events and CLOSED ends the subscription. Either one before a match
      // means that this relay has no note to give.
      if (type == "EOSE" || type == "CLOSED") {
        result.done = true;
        return;
      }
      if (type != "EVENT" || v.size() < 3 || !v[2].is_object()) return;
      const auto& note = v[2];
      const auto pubkey = note.find("pubkey");
      if (pubkey == note.end() || !pubkey->is_string() || *pubkey != deployment.nostrAuthor) return;
      const auto noteKind = note.find("kind");
      if (noteKind == note.end() || !noteKind->is_number_integer() || noteKind->get<std::int64_t>() != kind) return;
      const auto content = note.find("content");
      if (content == note.end() || !content->is_string()) return;
      const auto& text = content->get_ref<const std::string&>();
      // The byte size is tested first, since counting graphemes is slow and cannot give a larger
      // number than the byte count.
      if (text.empty() || (text.size() > maxContent && unicode::graphemeCount(text) > maxContent)) return;
      const auto tags = note.find("tags");
      if (tags == note.end() || !nostrtags::wellFormed(*tags) || !nostrtags::has(*tags, "d", d)) return;
      result.content = text;
    });
  } catch (const json::Error&) {
    // Unparsable text yields an empty Pick with done unset, so awaitNote moves on to the next
    // message.
    return {};
  }
  return result;
}

std::string NostrMirror::open(ByteView key, std::string_view content) {
  const auto sealed = base64::decode(content);
  // The decoded note is the nonce followed by ciphertext and tag. A note of exactly this minimum
  // size holds an empty text.
  if (!sealed || sealed->size() < AesGcm::nonceSize + AesGcm::tagSize) throw BackupEndpoints::Refused("bad group note");
  const ByteView all(*sealed);
  const auto plain = AesGcm::open(key, all.first(AesGcm::nonceSize), all.subspan(AesGcm::nonceSize));
  if (!plain) throw CryptoError("the group note does not open under this key");
  std::string text = asString(*plain);
  if (!ascii::validUtf8(text)) throw BackupEndpoints::Refused("bad group note");
  return text;
}

asio::awaitable<std::string> NostrMirror::read(std::string host, std::int64_t kind, std::string d, Clock& clock,
                                               Random& random, const Deployment& deployment, ReadOptions options) {
  // The request is built first because it needs the tag, which is moved into the conversation
  // further down.
  std::string request = NostrMirror::request(kind, d, random, deployment);
  std::unique_ptr<RelaySocket> socket = co_await RelaySocket::open(std::move(host), options.socket, deployment);
  if (!socket) throw BackupEndpoints::Refused("bad relay");
  std::string content;
  co_await RelaySocket::converse(
      *socket, askForNote(socket.get(), std::move(request), kind, std::move(d), &clock, std::move(options), &deployment, &content));
  co_return content;
}

asio::awaitable<std::string> NostrMirror::read(std::string host, std::int64_t kind, std::string d, Clock& clock,
                                               Random& random, const Deployment& deployment) {
  return read(std::move(host), kind, std::move(d), clock, random, deployment, ReadOptions{});
}

NostrMirror::Reader NostrMirror::reader(Clock& clock, Random& random, const Deployment& deployment, ReadOptions options) {
  // The clock, random source and deployment are captured by reference and have to outlive the
  // Reader and any read it starts. The options are copied.
  return [&clock, &random, &deployment, options](std::string host, std::int64_t kind, std::string d) {
    return read(std::move(host), kind, std::move(d), clock, random, deployment, options);
  };
}

NostrMirror::Reader NostrMirror::reader(Clock& clock, Random& random, const Deployment& deployment) {
  return reader(clock, random, deployment, ReadOptions{});
}

boost::asio::awaitable<std::string> NostrMirror::place(std::string host, std::optional<GroupKey> group, Reader read) {
  if (group && group->valid()) {
    // Declared outside the try block so the result survives it. The fallback also has to sit after
    // the block, as C++ does not allow co_await inside a catch handler.
    std::optional<std::string> plain;
    try {
      const Bytes key = base64::decode(group->k).value();
      // Arguments held in named values: g++ 12 mishandles temporaries inside a co_await's operands.
      const std::int64_t kind = group->noteKind();
      std::string d = group->d;
      // The host is copied here, not moved, because the public read below may still need it.
      const std::string note = co_await read(host, kind, std::move(d));
      plain = open(key, note);
    } catch (const std::exception&) {
      // A missing or unreadable group note falls back to the public one.
    }
    if (plain) co_return std::move(*plain);
  }
  // Reached with no group, an invalid group key or a failed group note. Nothing catches errors
  // from here on, so a failure of the public read goes to the caller.
  std::string tag(publicTag);
  std::string note = co_await read(std::move(host), publicKind, std::move(tag));
  co_return note;
}

}  // namespace wren
