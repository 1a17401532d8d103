/*
 * Parses a ticket, builds the text to be signed, seals it all into one datagram and recognises and
 * opens the answer. `parseTicket` comes first; the nonce and time given to `chipMessage` must be
 * the ones given to `seal`, since both travel in the packet beside the signature. `seal` returns
 * the key along with the packet because the reply is opened with that same key. Nothing here
 * touches the network.
 */
#include "core/wake/WrenWake.h"

#include <algorithm>

#include "core/text/Decimal.h"
#include "core/tunnel/TunnelPlan.h"
#include "platform/crypto/ChaChaPoly.h"
#include "platform/crypto/Hkdf.h"
#include "platform/crypto/X25519PrivateKey.h"
#include "platform/deploy/Deployment.h"
#include "platform/random/Random.h"

namespace wren::WrenWake {
namespace {

constexpr std::size_t headerSize = 12;
// Header, one status byte and the 16-byte tag. A reply of this size can be read at offset 8 and
// split after the header without further checks.
constexpr std::size_t minReply = headerSize + 1 + ChaChaPoly::tagSize;  // 29
constexpr std::string_view magic = "WW1";

// There is no bounds check: the caller must ensure that `at + 3` lies inside `b`.
std::uint32_t readBe32(ByteView b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

void append(Bytes& out, ByteView b) {
  out.insert(out.end(), b.begin(), b.end());
}

// Only the low 16 bits are written, 0x1234 as 34 12. `seal` therefore limits its lengths to 65535
// before calling this.
void appendLe16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

// "yyyy-MM-dd" of the UTC day holding `t` (proleptic Gregorian).
std::string utcDate(Time t) {
  std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(t)};
  auto pad = [](long v, int width) {
    std::string s = text::decimal(v < 0 ? -v : v);
    if (s.size() < static_cast<std::size_t>(width))
      s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return v < 0 ? "-" + s : s;
  };
  return pad(static_cast<int>(ymd.year()), 4) + "-" + pad(static_cast<unsigned>(ymd.month()), 2) + "-" +
         pad(static_cast<unsigned>(ymd.day()), 2);
}

// Packet and reply are sealed under the same key, so their nonces must differ: the reply's ends in
// 1, the packet's is all zero.
const Bytes replyNonce = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const Bytes packetNonce(ChaChaPoly::nonceSize, 0);

}  // namespace

Labels Labels::compiled() {
  const auto& d = Deployment::compiled();
  return Labels{d.wakeLabel, d.wakeDayLabel};
}

bool Ticket::usable(Time now) const {
  // The comparison is strict: a ticket with exactly 60 seconds left is not usable.
  return expires > now + std::chrono::seconds(60);
}

std::optional<Ticket> parseTicket(std::string_view text) {
  auto raw = base64::decode(text);
  // The last 64 bytes are kept out of `body`, so 82 bytes leave at least 18 and the fixed reads up
  // to `body[17]` stay in range.
  if (!raw || raw->size() < 82 || (*raw)[0] != 1) return std::nullopt;
  const ByteView body(raw->data(), raw->size() - 64);
  // Little-endian, unlike the marker in the packet header.
  const std::uint32_t expiry = std::uint32_t{body[5]} | (std::uint32_t{body[6]} << 8) |
                               (std::uint32_t{body[7]} << 16) | (std::uint32_t{body[8]} << 24);
  const std::size_t n = body[17];
  // The fixed part takes 18 bytes, the name `n` and the key 32, so a 5-byte name needs a body of
  // 55.
  if (body.size() < 50 + n) return std::nullopt;
  auto nodeBytes = body.subspan(18, n);
  if (std::any_of(nodeBytes.begin(), nodeBytes.end(), [](std::uint8_t c) { return c >= 0x80; }))
    return std::nullopt;
  Ticket t;
  t.node = asString(nodeBytes);
  auto key = body.subspan(18 + n, 32);
  t.wgPub.assign(key.begin(), key.end());
  t.expires = Time(std::chrono::seconds(expiry));
  // Moved last, because `body` and the views cut from it point into this buffer; the name and key
  // have been copied out by now.
  t.raw = std::move(*raw);
  return t;
}

Bytes chipMessage(const Ticket& ticket, std::int64_t unix, ByteView nonce, const Labels& labels) {
  // The digest covers the whole decoded ticket, including the 64 bytes that `parseTicket` leaves
  // out of the body.
  auto digest = digest::sha256(ticket.raw);
  std::string text = labels.wake + "\n" + ticket.node + "\n" + base64::encode(ticket.wgPub) + "\n" +
                     text::decimal(unix) + "\n" + hex(nonce) + "\n" + hex(digest);
  return toBytes(text);
}

Bytes newNonce(Random& random) {
  return random.bytes(16);
}

std::uint32_t marker(ByteView wakePub, Time day, const Labels& labels) {
  // The date is part of the input, so the marker changes at midnight UTC.
  auto mac = digest::hmacSha256(wakePub, asBytes(labels.day + utcDate(day)));
  return readBe32(mac, 0);
}

Sealed seal(std::string_view wakePubB64, const Ticket& ticket, ByteView chipDER, std::int64_t unix,
            ByteView nonce, ByteView sig, Time now, const X25519PrivateKey& ephemeral, Random& random,
            const Labels& labels) {
  auto wakePub = base64::decode(wakePubB64);
  // The upper limits follow from the length fields: one byte for the signature, two each for the
  // ticket and the DER key.
  if (!wakePub || wakePub->size() != 32 || nonce.size() != 16 || sig.empty() || sig.size() > 255 ||
      chipDER.empty() || chipDER.size() > 65535 || ticket.raw.size() > 65535)
    throw WakeError();

  Bytes plain;
  // The 28 fixed bytes are 3 for the magic, 2 + 2 for two lengths, 4 for the time, 16 for the
  // nonce and 1 for the signature's length.
  plain.reserve(28 + ticket.raw.size() + chipDER.size() + sig.size());
  append(plain, asBytes(magic));
  appendLe16(plain, ticket.raw.size());
  append(plain, ticket.raw);
  appendLe16(plain, chipDER.size());
  append(plain, chipDER);
  append(plain, le32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(unix) & 0xffffffffu)));
  append(plain, nonce);
  plain.push_back(static_cast<std::uint8_t>(sig.size()));
  append(plain, sig);

  Bytes shared = ephemeral.sharedSecret(*wakePub);
  Bytes ephemeralPub = ephemeral.publicKey();
  // The salt is the ephemeral public key followed by the wake key, so the derived key depends on
  // both as well as on the shared secret.
  Bytes salt = ephemeralPub;
  append(salt, *wakePub);
  Bytes key = Hkdf::sha256(shared, salt, asBytes(labels.wake), 32);

  Bytes header = {0x80, 0x60};
  // The first two of these random bytes are what `isReply` looks for in the answer.
  append(header, random.bytes(6));
  append(header, be32(marker(*wakePub, now, labels)));

  Bytes packet = header;
  append(packet, ephemeralPub);
  append(packet, ChaChaPoly::seal(key, packetNonce, plain, header));
  return Sealed{std::move(packet), std::move(key)};
}

bool isReply(ByteView packet, ByteView reply) {
  if (packet.size() < headerSize || reply.size() < minReply) return false;
  if (reply[0] != 0x80 || reply[1] != 0x60 || reply[2] != packet[2] || reply[3] != packet[3]) return false;
  // The cast keeps the sum in 32 bits, so a marker of 0xffffffff expects a reply marker of 0.
  return readBe32(reply, 8) == static_cast<std::uint32_t>(readBe32(packet, 8) + 1u);
}

std::optional<int> openReply(ByteView key, ByteView reply) {
  if (reply.size() < minReply || key.size() != ChaChaPoly::keySize) return std::nullopt;
  // The header is authenticated though not encrypted, so a reply with a changed header does not
  // open.
  auto plain = ChaChaPoly::open(key, replyNonce, reply.subspan(headerSize), reply.first(headerSize));
  if (!plain || plain->size() != 1) return std::nullopt;
  return (*plain)[0];
}

Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::string hex(ByteView bytes) {
  return hex::encode(bytes);
}

bool usable(const TunnelPlan& plan, Time now) {
  // These are the tests `wakeAll` makes before it asks for the proof key. The hops are not looked
  // at, so true does not mean there is a host to wake.
  const auto& terms = plan.profile.connectKeys;
  if (!terms || !terms->ticket || !terms->wakePub) return false;
  auto ticket = parseTicket(*terms->ticket);
  return ticket && ticket->usable(now);
}

}  // namespace wren::WrenWake
