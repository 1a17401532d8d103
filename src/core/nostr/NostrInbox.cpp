/*
 * Seals an API request into a signed Nostr event and later opens the service's answer to it. The
 * seal step derives its keys from two key agreements, pads and encrypts the request, and hands the
 * result to signedEvent, which searches the proof of work and signs. The Pending it returns keeps
 * the private key and both shared secrets, and open needs that same object to derive the answer
 * key. In between, subscribe and answerContent ask for and pick out relay messages by the reply
 * tag from deriveReq. Sealing does not consult allowedFor, so that check belongs to the caller.
 */
#include "core/nostr/NostrInbox.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "core/nostr/NostrTags.h"
#include "core/nostr/ProofOfWork.h"
#include "core/text/Unicode.h"
#include "platform/crypto/AesGcm.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Hkdf.h"
#include "platform/crypto/MlDsa65.h"
#include "platform/crypto/MlKem768.h"
#include "platform/crypto/Schnorr.h"
#include "platform/deploy/Deployment.h"
#include "platform/json/Json.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/text/Ascii.h"

namespace wren {
namespace {

using Failure = NostrInbox::Failure;

constexpr std::size_t lengthField = 4;
// The fixed fields add up as 1 + 32 + 12 + 64 + 3309 = 3418. What an answer holds beyond them is
// ciphertext and its tag, and open computes its offsets from this sum.
constexpr std::size_t answerOverhead = 3418;  // version, bPub, nonce, Ed25519 and ML-DSA-65 signatures
constexpr std::size_t minAnswerSize = answerOverhead + AesGcm::tagSize;

Failure badAnswer(std::string reason) { return Failure(Failure::Kind::badAnswer, std::move(reason)); }

void append(Bytes& out, ByteView part) { out.insert(out.end(), part.begin(), part.end()); }

// A built-in key that is not base64 or has the wrong length counts as an unusable deployment, so
// it fails here as unavailable before any cryptography sees it.
Bytes decodeDeployed(const std::string& base64Text, std::size_t size) {
  auto raw = base64::decode(base64Text);
  if (!raw || raw->size() != size) throw Failure(Failure::Kind::unavailable);
  return std::move(*raw);
}

// [["x",tag],["nonce",nonce,bits]]: the tags of a request event.
json::Ordered eventTags(std::string_view tag, std::string_view nonce, std::string_view bits) {
  // Both the hashed text and the posted event take their tags from here. If the two differed, the
  // id would no longer match the event. The difficulty and the nonce are written as strings, not
  // numbers.
  json::Ordered x = json::Ordered::array();
  x.push_back("x");
  x.push_back(std::string(tag));
  json::Ordered work = json::Ordered::array();
  work.push_back("nonce");
  work.push_back(std::string(nonce));
  work.push_back(std::string(bits));
  json::Ordered tags = json::Ordered::array();
  tags.push_back(std::move(x));
  tags.push_back(std::move(work));
  return tags;
}

// [0,pubkey,created_at,kind,tags,content], compact: the text whose SHA-256 is the event's id.
std::string idSerialisation(const std::string& pubkey, std::int64_t createdAt, int kind, std::string_view tag,
                            std::string_view nonce, std::string_view bits, std::string_view content) {
  // Element order and compact form are part of the hash input: one extra space or a swapped
  // element gives another id. signedEvent calls this with an empty nonce to get a template, then
  // with the found nonce to check its own splice.
  json::Ordered doc = json::Ordered::array();
  doc.push_back(0);
  doc.push_back(pubkey);
  doc.push_back(createdAt);
  doc.push_back(kind);
  doc.push_back(eventTags(tag, nonce, bits));
  doc.push_back(std::string(content));
  return json::dump(doc);
}

// Formats by hand through to_chars, which ignores the locale. Each number is zero-filled to its
// width, so 7 March 2025 gives "2025-03-07"; an unpadded month or day would change the HMAC input
// in tag.
std::string utcDate(std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
  char buf[32];
  auto put = [&](char* at, int value, int width) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int len = static_cast<int>(end - digits);
    char* p = at;
    for (int i = len; i < width; ++i) *p++ = '0';
    return std::copy(digits, end, p);
  };
  char* p = put(buf, static_cast<int>(day.year()), 4);
  *p++ = '-';
  p = put(p, static_cast<int>(static_cast<unsigned>(day.month())), 2);
  *p++ = '-';
  p = put(p, static_cast<int>(static_cast<unsigned>(day.day())), 2);
  return std::string(buf, p);
}

}  // namespace

// The base class is initialised first, so it reads the reason before the last initialiser moves it
// away. A reason of "bad zlib" gives the message "Nostr inbox: bad zlib".
NostrInbox::Failure::Failure(Kind kind, std::string reason)
    : std::runtime_error(reason.empty() ? std::string("Nostr inbox failure") : "Nostr inbox: " + reason),
      kind_(kind),
      reason_(std::move(reason)) {}

Bytes NostrInbox::pad(ByteView payload) {
  // The buckets are in ascending order, so the first match is the smallest. A payload of 2044
  // bytes plus the 4 length bytes fills 2048 exactly; 2045 bytes move up to 4096.
  const auto bucket = std::find_if(buckets.begin(), buckets.end(),
                                   [&](std::size_t size) { return size >= payload.size() + lengthField; });
  if (bucket == buckets.end()) throw Failure(Failure::Kind::tooLarge);
  Bytes frame(*bucket, 0);
  const auto len = static_cast<std::uint32_t>(payload.size());
  // Shifts of 24, 16, 8 and 0 put the high byte first: a length of 300 is written as 00 00 01 2C.
  for (std::size_t i = 0; i < lengthField; ++i) frame[i] = static_cast<std::uint8_t>(len >> (24 - 8 * i));
  std::copy(payload.begin(), payload.end(), frame.begin() + lengthField);
  return frame;
}

Bytes NostrInbox::unpad(ByteView frame) {
  // Checking the size first also guarantees at least 2048 bytes, so reading the length field and
  // subtracting its size below cannot run past the frame or wrap.
  if (std::find(buckets.begin(), buckets.end(), frame.size()) == buckets.end()) throw badAnswer("not a bucket size");
  std::uint32_t len = 0;
  for (std::size_t i = 0; i < lengthField; ++i) len = (len << 8) | frame[i];
  // In a 2048-byte frame the largest accepted length is 2044. The length is compared with the room
  // left rather than added to an offset, so a huge value cannot overflow.
  if (len > frame.size() - lengthField) throw badAnswer("bad length");
  return Bytes(frame.begin() + lengthField, frame.begin() + lengthField + len);
}

std::string NostrInbox::tag(ByteView key, std::chrono::system_clock::time_point now, const Deployment& deployment) {
  // The date is part of the message, so the tag changes at midnight UTC. Ten of the 32 MAC bytes
  // are kept, which gives the 20 hex digits.
  const std::string message = deployment.inboxTagLabel + utcDate(now);
  const auto mac = digest::hmacSha256(key, asBytes(message));
  return hex::encode(ByteView(mac.data(), 10));
}

std::string NostrInbox::tag(ByteView key, std::chrono::system_clock::time_point now) {
  return tag(key, now, Deployment::compiled());
}

Bytes NostrInbox::publicSeed(const Deployment& deployment) {
  const auto d = digest::sha256(asBytes(deployment.inboxSeedLabel));
  return Bytes(d.begin(), d.end());
}

Bytes NostrInbox::publicSeed() { return publicSeed(Deployment::compiled()); }

std::string NostrInbox::subscribe(std::string_view sub, std::string_view replyTag) {
  json::Ordered filter = json::Ordered::object();
  filter["kinds"] = json::Ordered::array({answerKind});
  filter["#x"] = json::Ordered::array({std::string(replyTag)});
  json::Ordered out = json::Ordered::array();
  out.push_back("REQ");
  out.push_back(std::string(sub));
  out.push_back(std::move(filter));
  return json::dump(out);
}

// Filters relay traffic without judging whether an answer is genuine; open settles that with the
// service's signatures. Each failed check leaves the content empty, so the caller can simply go on
// to the next message.
std::optional<std::string> NostrInbox::answerContent(std::string_view message, std::string_view sub,
                                                     std::string_view replyTag) {
  std::optional<std::string> content;
  try {
    json::parse(message, [&](const json::Value& v) {
      if (!v.is_array() || v.size() < 3) return;
      if (!v[0].is_string() || v[0].get_ref<const std::string&>() != "EVENT") return;
      if (!v[1].is_string() || v[1].get_ref<const std::string&>() != sub) return;
      const auto& event = v[2];
      if (!event.is_object()) return;
      const auto kind = event.find("kind");
      if (kind == event.end() || !kind->is_number_integer() || kind->get<std::int64_t>() != answerKind) return;
      const auto text = event.find("content");
      if (text == event.end() || !text->is_string()) return;
      const auto& s = text->get_ref<const std::string&>();
      // A string never has more graphemes than bytes, so the costly count runs only when the byte
      // size is already over the limit. Multi-byte text may therefore exceed 199999 bytes and
      // still pass.
      if (s.empty() || (s.size() > maxAnswerContent && unicode::graphemeCount(s) > maxAnswerContent)) return;
      const auto tags = event.find("tags");
      if (tags == event.end() || !nostrtags::wellFormed(*tags) || !nostrtags::has(*tags, "x", replyTag)) return;
      content = s;
    });
  } catch (const json::Error&) {
    // Relays may send anything, so text that does not parse is treated like a message meant for
    // someone else and not as an error.
    return std::nullopt;
  }
  return content;
}

Bytes NostrInbox::inflate(std::string_view text, std::size_t limit) {
  const auto stream = base64::decode(text);
  // Seven bytes are the 2-byte header, the 4-byte checksum and at least one byte of data. The low
  // four bits of the first byte name the compression method, and 8 is deflate.
  if (!stream || stream->size() < 7 || ((*stream)[0] & 0x0F) != 8) throw badAnswer("bad zlib");
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate data, which is why the input starts after
  // the 2 header bytes and ends before the 4 checksum bytes.
  if (inflateInit2(&z, -15) != Z_OK) throw badAnswer("bad compressed answer");
  z.next_in = const_cast<Bytef*>(stream->data() + 2);
  z.avail_in = static_cast<uInt>(stream->size() - 6);
  Bytes out;
  int rc = Z_OK;
  // Output grows in pieces and stops one byte past the limit, so a small hostile stream cannot make
  // the client hold more than the limit.
  while (rc == Z_OK && out.size() <= limit) {
    const std::size_t have = out.size();
    // The extra byte separates a body of exactly the limit from a longer one. At exactly the limit
    // the loop runs once more with room for one byte, letting zlib reach the end marker; if that
    // byte gets filled, the size check below refuses the body.
    const std::size_t room = std::min<std::size_t>(65536, limit + 1 - have);
    out.resize(have + room);
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(room);
    rc = ::inflate(&z, Z_NO_FLUSH);
    out.resize(have + room - z.avail_out);
    // No input left and no progress means the stream was cut short. The code is not Z_STREAM_END,
    // so the check after the loop rejects it.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  // Runs before the check that may throw, so zlib's state is released for a refused stream as
  // well.
  inflateEnd(&z);
  if (rc != Z_STREAM_END || out.size() > limit) throw badAnswer("bad compressed answer");
  return out;
}

boost::asio::awaitable<std::unique_ptr<RelaySocket>> NostrInbox::socket(std::string host, RelaySocket::Options options,
                                                                        const Deployment& deployment) {
  return RelaySocket::open(std::move(host), std::move(options), deployment);
}

bool NostrInbox::allowedFor(std::string_view method, std::string_view path) {
  static const std::set<std::string, std::less<>> allowed{
      "POST /v1/sessions/google",       "POST /v1/sessions/apple", "POST /v1/sessions/email/start",
      "POST /v1/sessions/email/verify", "POST /v1/sessions/refresh", "GET /v1/fleet",
      "POST /v1/devices",               "POST /v1/devices/lease",  "GET /v1/edges"};
  // Builds "METHOD /path" to match the set's entries. For "post" and "/v1/devices/lease?x=1" the
  // entry is "POST /v1/devices/lease", which is found. The path is compared exactly, so other
  // letter case or a trailing slash is refused.
  std::string entry(method);
  for (char& c : entry)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  entry += ' ';
  entry += path.substr(0, path.find('?'));
  return allowed.contains(entry);
}

NostrInbox::RequestKeys NostrInbox::deriveReq(ByteView ssX, ByteView ssKem, ByteView aPub, ByteView kemCT,
                                              const Deployment& deployment) {
  // Both shared secrets enter the key material, so the key stays secret as long as either key
  // agreement holds. The info carries the public key and the ciphertext, tying the keys to this
  // exchange. The service has to join the parts in the same order.
  Bytes ikm(ssX.begin(), ssX.end());
  append(ikm, ssKem);
  Bytes info = toBytes(deployment.inboxRequestInfo);
  append(info, aPub);
  append(info, kemCT);
  const Bytes okm = Hkdf::sha256(ikm, asBytes(deployment.inboxRequestSalt), info, 42);
  // The 42 bytes split into a 32-byte AES key and 10 bytes for the reply tag. Both ends can
  // compute the tag, so it need not be sent.
  return {Bytes(okm.begin(), okm.begin() + 32), hex::encode(ByteView(okm).subspan(32))};
}

Bytes NostrInbox::deriveAns(ByteView ssX, ByteView ssKem, ByteView ssE, ByteView bPub, const Deployment& deployment) {
  // Starts from the two request secrets and adds a third, agreed with the answer's own public key.
  // The answer key thus differs from the request key and depends on secrets held in Pending.
  Bytes ikm(ssX.begin(), ssX.end());
  append(ikm, ssKem);
  append(ikm, ssE);
  Bytes info = toBytes(deployment.inboxAnswerInfo);
  append(info, bPub);
  return Hkdf::sha256(ikm, asBytes(deployment.inboxAnswerSalt), info, 32);
}

std::string NostrInbox::signedEvent(int kind, std::string_view tag, std::string_view content, std::int64_t createdAt,
                                    int powBits, unsigned workers, std::stop_token stop) {
  // The public key is part of the hashed text, so the key pair has to exist before the nonce
  // search starts. A fresh one for each event keeps events from being linked by author.
  const Bytes secret = Schnorr::newSecret();
  const auto pub = Schnorr::publicKey(secret);
  if (!pub) throw Failure(Failure::Kind::unavailable);
  const std::string pubkey = hex::encode(*pub);
  const std::string bits = std::to_string(powBits);
  // The id serialisation, written by the JSON writer with an empty nonce and cut where the nonce
  // goes. The writer escapes every quote inside a string, so the first bare `["nonce","` is the
  // nonce tag's own, whatever the content holds.
  const std::string blank = idSerialisation(pubkey, createdAt, kind, tag, "", bits, content);
  constexpr std::string_view nonceMark = R"(["nonce",")";
  const auto cut = blank.find(nonceMark);
  if (cut == std::string::npos) throw Failure(Failure::Kind::unavailable);
  const std::string head = blank.substr(0, cut + nonceMark.size());
  const std::string tail = blank.substr(cut + nonceMark.size());
  // Only the digits between head and tail vary during the search. The tail begins with the quote
  // that closes the nonce.
  const auto nonce = ProofOfWork::search(head, tail, powBits, workers ? workers : ProofOfWork::defaultWorkers(), stop);
  if (!nonce) {
    // An empty result can mean a stop or a failed search; the stop token tells them apart, so a
    // cancelled caller gets noAnswer.
    if (stop.stop_requested()) throw Failure(Failure::Kind::noAnswer, "cancelled");
    throw Failure(Failure::Kind::unavailable);
  }
  const std::string nonceText = std::to_string(*nonce);
  const std::string serialised = head + nonceText + tail;
  // Serialises the event afresh with the real nonce and compares. This proves that the spliced
  // text, and so the id, is what a relay will compute from the posted fields.
  if (serialised != idSerialisation(pubkey, createdAt, kind, tag, nonceText, bits, content)) {
    throw Failure(Failure::Kind::unavailable);
  }
  const auto id = digest::sha256(asBytes(serialised));
  // At 16 bits the id has to start with four zero hex digits. The search result is checked again
  // because the difficulty is also stated in the nonce tag.
  if (ProofOfWork::leadingZeroBits(id) < powBits) throw Failure(Failure::Kind::unavailable);
  OpenSslRandom random;
  const auto sig = Schnorr::sign(secret, id, random.bytes(32));
  if (!sig) throw Failure(Failure::Kind::unavailable);
  // The event's members in their fixed order.
  json::Ordered event = json::Ordered::object();
  event["id"] = hex::encode(id);
  event["pubkey"] = pubkey;
  event["created_at"] = createdAt;
  event["kind"] = kind;
  event["tags"] = eventTags(tag, nonceText, bits);
  event["content"] = std::string(content);
  event["sig"] = hex::encode(*sig);
  return json::dump(event);
}

std::shared_ptr<const NostrInbox::Pending> NostrInbox::seal(const Request& request, ByteView inboxKey,
                                                             std::chrono::system_clock::time_point now,
                                                             const SealOptions& options, const Deployment& deployment) {
  // Keys handed in through the options skip decodeDeployed and its length check. The private key's
  // size constant serves for the public key too, since X25519 uses 32 bytes for both.
  const Bytes serverX =
      options.serverX ? *options.serverX : decodeDeployed(deployment.inboxAgreementKey, X25519PrivateKey::keySize);
  const Bytes serverKem = options.serverKem ? *options.serverKem
                                            : decodeDeployed(deployment.inboxEncapsulationKey, MlKem768::publicKeySize);
  X25519PrivateKey priv = X25519PrivateKey::generate();
  Bytes ssX = priv.sharedSecret(serverX);
  MlKem768::Encapsulation kem = MlKem768::encapsulate(serverKem);
  const Bytes aPub = priv.publicKey();
  const RequestKeys keys = deriveReq(ssX, kem.sharedSecret, aPub, kem.ciphertext, deployment);

  OpenSslRandom random;
  const std::string id = hex::encode(random.bytes(16));
  // Names are stored in lower case because the lookup lowers the header's name first. Headers that
  // are kept travel with their original spelling.
  static const std::set<std::string, std::less<>> drop{"connection", "content-length", "content-type",
                                                       "host",       "accept",         "x-wren-pad"};
  json::Value headers = json::Value::object();
  for (const auto& [name, value] : request.headers)
    if (!drop.contains(ascii::lower(name))) headers[name] = value;
  std::string body;
  // A JSON string holds text, so a missing body and one that is not valid UTF-8 both leave "b"
  // empty.
  if (request.body && ascii::validUtf8(asString(*request.body))) body = asString(*request.body);
  json::Value inner = json::Value::object();
  inner["v"] = 1;
  inner["id"] = id;
  inner["ts"] = static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count());
  inner["m"] = request.method;
  inner["p"] = request.path;
  inner["h"] = std::move(headers);
  inner["b"] = std::move(body);
  const std::string innerText = json::dump(inner, json::Style::sorted);
  // An oversized request fails here, before any time goes into the proof of work.
  const Bytes block = pad(asBytes(innerText));

  const Bytes nonce = random.bytes(AesGcm::nonceSize);
  Bytes payload{0x01};
  append(payload, aPub);
  append(payload, kem.ciphertext);
  append(payload, nonce);
  append(payload, AesGcm::seal(keys.key, nonce, block, asBytes(deployment.inboxRequestAad)));
  const std::string content = base64::encode(payload);

  // The tag's date, the event's created_at and the inner "ts" all come from the same "now", so
  // they cannot disagree around midnight.
  const std::string dayTag = tag(inboxKey, now, deployment);
  const std::int64_t createdAt = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  std::string event = signedEvent(requestKind, dayTag, content, createdAt, options.powBits, options.workers,
                                  options.stop);
  // The secrets are moved only now, after deriveReq has used them. They are kept because open
  // feeds them into deriveAns.
  return std::make_shared<const Pending>(
      Pending{std::move(event), keys.replyTag, id, std::move(priv), std::move(ssX), std::move(kem.sharedSecret)});
}

std::shared_ptr<const NostrInbox::Pending> NostrInbox::seal(const Request& request, ByteView inboxKey,
                                                             std::chrono::system_clock::time_point now,
                                                             const SealOptions& options) {
  return seal(request, inboxKey, now, options, Deployment::compiled());
}

std::shared_ptr<const NostrInbox::Pending> NostrInbox::seal(const Request& request, ByteView inboxKey,
                                                             std::chrono::system_clock::time_point now) {
  return seal(request, inboxKey, now, SealOptions{}, Deployment::compiled());
}

NostrInbox::Answer NostrInbox::open(std::string_view content, const Pending& pending, const std::optional<Bytes>& ed,
                                    const std::optional<Bytes>& ml, const Deployment& deployment) {
  const auto decoded = base64::decode(content);
  // The size check has to come before the slicing below: with at least 3434 bytes, every offset
  // lies inside the payload and the sealed part holds at least a whole tag.
  if (!decoded || decoded->size() < minAnswerSize || (*decoded)[0] != 0x01) throw badAnswer("bad answer");
  const ByteView payload(*decoded);
  const std::size_t n = payload.size();
  const ByteView bPub = payload.subspan(1, 32);
  const ByteView nonce = payload.subspan(33, AesGcm::nonceSize);
  // Sealed data starts at 1 + 32 + 12 = 45. The signatures are located from the end: 3309 bytes
  // back for ML-DSA-65, and 64 more, 3373, for Ed25519.
  const ByteView sealed = payload.subspan(45, n - answerOverhead);
  const ByteView edSig = payload.subspan(n - 3373, Ed25519::signatureSize);
  const ByteView mlSig = payload.subspan(n - 3309, MlDsa65::signatureSize);

  // The signatures cover a label, a separator, the reply tag and then the public key, nonce and
  // ciphertext. The reply tag is taken from Pending and not from the answer, so an answer signed
  // for another request fails verification.
  Bytes signedMessage = toBytes(deployment.inboxAnswerAad);
  append(signedMessage, asBytes(deployment.inboxSignatureSeparator));
  append(signedMessage, asBytes(pending.replyTag));
  append(signedMessage, payload.subspan(1, 44 + sealed.size()));

  const Bytes edKey = ed ? *ed : decodeDeployed(deployment.inboxEd25519Key, Ed25519::publicKeySize);
  // A built-in key has already passed a length check, so this can fire only for a key the caller
  // supplied.
  if (edKey.size() != Ed25519::publicKeySize) throw CryptoError("an Ed25519 public key is 32 bytes");
  if (!Ed25519::verify(edKey, signedMessage, edSig)) throw badAnswer("Ed25519 signature refused");
  const Bytes mlKey = ml ? *ml : decodeDeployed(deployment.inboxMlDsaKey, MlDsa65::publicKeySize);
  if (mlKey.size() != MlDsa65::publicKeySize) throw CryptoError("an ML-DSA-65 public key is 1952 bytes");
  if (!MlDsa65::verify(mlKey, signedMessage, mlSig)) throw badAnswer("ML-DSA-65 signature refused");

  // Reached only after both signatures have passed, so private key material is not used on
  // unsigned input.
  const Bytes ssE = pending.priv.sharedSecret(bPub);
  const Bytes key = deriveAns(pending.ssX, pending.ssKem, ssE, bPub, deployment);
  const auto block = AesGcm::open(key, nonce, sealed, asBytes(deployment.inboxAnswerAad));
  if (!block) throw badAnswer("answer not for this request");
  const Bytes plain = unpad(*block);

  std::optional<Answer> answer;
  json::parse(asString(plain), [&](const json::Value& v) {
    if (!v.is_object()) return;
    const auto version = v.find("v");
    const auto id = v.find("id");
    const auto status = v.find("s");
    if (version == v.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) return;
    // The id ties the decrypted text to this very request. Any early return here leaves the answer
    // empty, which becomes "answer for another request" below.
    if (id == v.end() || !id->is_string() || id->get_ref<const std::string&>() != pending.id) return;
    if (status == v.end() || !status->is_number_integer()) return;
    Answer a;
    a.status = status->get<std::int64_t>();
    const auto z = v.find("z");
    const auto b = v.find("b");
    // A compressed "z" wins over a plain "b". With neither present as a string the answer still
    // counts, with its status and an empty body.
    if (z != v.end() && z->is_string()) {
      a.body = inflate(z->get_ref<const std::string&>());
    } else if (b != v.end() && b->is_string()) {
      a.body = toBytes(b->get_ref<const std::string&>());
    }
    answer = std::move(a);
  });
  if (!answer) throw badAnswer("answer for another request");
  return std::move(*answer);
}

NostrInbox::Answer NostrInbox::open(std::string_view content, const Pending& pending, const std::optional<Bytes>& ed,
                                    const std::optional<Bytes>& ml) {
  return open(content, pending, ed, ml, Deployment::compiled());
}

}  // namespace wren
