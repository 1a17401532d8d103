/*
 * Turns signed envelopes into checked endpoint lists and prepares the texts and source names used
 * to find them. `verify` goes from the outside in: size, envelope, key and signature first, and
 * only then the payload's JSON, its dates and its entries. A bad API base or relay refuses the
 * whole list, while bad edges and board names are dropped. `decodeDoH` passes joined TXT data to
 * `decodeTXT`, which yields the bytes of an envelope still to be verified. `withSignedBoards` puts
 * the boards of a verified list ahead of the built-in ones through `mergeBoards`.
 */
#include "core/endpoints/BackupEndpoints.h"

#include <algorithm>
#include <charconv>

#include "core/roads/EdgeTunnel.h"
#include "core/text/Trim.h"
#include "platform/crypto/Ed25519.h"
#include "platform/deploy/Deployment.h"
#include "platform/json/Json.h"
#include "platform/json/KeyTable.h"
#include "platform/text/Ascii.h"

namespace wren::BackupEndpoints {
namespace {

// The members are optional so that `verify` can choose the refusal: no format is "unknown format",
// no key id is "unknown key id", and no payload or signature is "malformed".
struct Envelope {
  std::optional<std::string> format;
  std::optional<std::string> kid;
  std::optional<std::string> payload;
  std::optional<std::string> sig;

  static Envelope read(const json::Value& v);
};

const auto envelopeKeys = json::table(            //
    json::optional("format", &Envelope::format),   //
    json::optional("kid", &Envelope::kid),         //
    json::optional("payload", &Envelope::payload), //
    json::optional("sig", &Envelope::sig));

Envelope Envelope::read(const json::Value& v) { return envelopeKeys.read(v); }

// An absent optional list counts as an empty one in `verify`; it is no reason to refuse.
struct Payload {
  std::vector<std::string> apiBases;
  std::vector<std::string> relays;
  std::int64_t version = 0;
  std::int64_t issuedAt = 0;
  std::int64_t expiresAt = 0;
  std::optional<std::vector<std::string>> edges;
  std::optional<std::vector<std::string>> nostrSign;
  std::optional<std::vector<std::string>> nostrInbox;

  static Payload read(const json::Value& v);
};

const auto payloadKeys = json::table(                                        //
    json::required("api_bases", &Payload::apiBases),                          //
    json::required("relays", &Payload::relays),                               //
    json::required("version", &Payload::version).acceptWholeFloats(),         //
    json::required("issued_at", &Payload::issuedAt).acceptWholeFloats(),      //
    json::required("expires_at", &Payload::expiresAt).acceptWholeFloats(),    //
    json::optional("edges", &Payload::edges),                                 //
    json::optional("nostr_sign", &Payload::nostrSign),                        //
    json::optional("nostr_inbox", &Payload::nostrInbox));

Payload Payload::read(const json::Value& v) { return payloadKeys.read(v); }

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal port from 1 to 65535; nothing for any other text (signs, spaces and overflow included).
std::optional<int> port(std::string_view text) {
  // Needed before the conversion because `from_chars` accepts a minus sign for signed types.
  // Leading zeros pass, so "0443" is 443.
  if (!allDigits(text)) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0 || value >= 65536) return std::nullopt;
  return static_cast<int>(value);
}

// One decimal octet 0..255 without a leading zero.
bool octet(std::string_view s) {
  // Three digits at most keep `v` below 1000, so the sum cannot overflow.
  if (s.empty() || s.size() > 3 || !allDigits(s)) return false;
  if (s.size() > 1 && s[0] == '0') return false;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v <= 255;
}

// Four octets, ":" and one to five digits (the value is checked apart).
bool matchesIpv4Port(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view address = s.substr(0, colon);
  std::string_view digits = s.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || !allDigits(digits)) return false;
  for (int i = 0; i < 4; ++i) {
    const auto dot = address.find('.');
    // The first three rounds need a dot and the fourth must have none: "1.2.3" fails in the third
    // round, "1.2.3.4.5" in the fourth.
    if ((i < 3) != (dot != std::string_view::npos)) return false;
    if (!octet(address.substr(0, dot))) return false;
    address = i < 3 ? address.substr(dot + 1) : std::string_view{};
  }
  return true;
}

template <class T>
void appendOnce(std::vector<T>& list, T value) {
  // The first occurrence keeps its place, so the result follows the order of the input.
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

const KeyTable& publicKeys() { return Deployment::compiled().endpointSignerKeys; }

EndpointList verify(std::string_view envelope, std::chrono::system_clock::time_point now, std::int64_t minVersion,
                    const KeyTable& keys, bool forBoards, const Deployment& deployment) {
  // Checked before anything is parsed, which bounds the work spent on an unverified text.
  if (envelope.size() > maxEnvelopeBytes) throw Refused("too large");

  Envelope e;
  try {
    e = json::decode<Envelope>(envelope);
  } catch (const json::Error&) {
    throw Refused("malformed");
  }
  if (e.format != format) throw Refused("unknown format");
  if (!e.kid || keys.empty()) throw Refused("unknown key id");
  const auto key = keys.find(*e.kid);
  if (key == keys.end()) throw Refused("unknown key id");
  if (!e.payload || !e.sig) throw Refused("malformed");
  const auto payloadBytes = base64::decode(*e.payload);
  // Each decoding runs only if the one before succeeded, so a set `publicKey` means all three are
  // set and the single test below covers them.
  const auto signature = payloadBytes ? base64::decode(*e.sig) : std::nullopt;
  const auto publicKey = signature ? base64::decode(key->second) : std::nullopt;
  if (!publicKey) throw Refused("malformed");

  // The signature covers the decoded payload bytes, not a JSON text written anew, so spacing and
  // member order in the payload matter. The format line in front ties the signature to this kind
  // of message.
  Bytes message = toBytes(format);
  message.push_back('\n');
  message.insert(message.end(), payloadBytes->begin(), payloadBytes->end());
  if (!ed25519Valid(*publicKey, message, *signature)) throw Refused("bad signature");

  Payload p;
  try {
    p = json::decode<Payload>(*payloadBytes);
  } catch (const json::Error&) {
    throw Refused("malformed payload");
  }
  // This also makes `expiresAt` positive and gives the age calculation below a non-negative issue
  // time.
  if (p.version < 0 || p.issuedAt < 0 || p.issuedAt >= p.expiresAt) throw Refused("malformed payload");

  const std::int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  // Board use ignores `expiresAt`. A list issued at second 1000000 serves its boards up to and
  // including second 6184000.
  if (forBoards) {
    // issuedAt >= 0 and the clock spans about 292 years either side of 1970: no overflow.
    if (nowSeconds - p.issuedAt > boardsKeepSeconds) throw Refused("expired");
  } else if (nowSeconds >= p.expiresAt) {
    throw Refused("expired");
  }
  // Applies to both uses and tolerates a slow local clock: an issue time exactly 172800 seconds
  // ahead passes, one second more is refused.
  if (nowSeconds + allowedSkewSeconds < p.issuedAt) throw Refused("dated in the future");
  // An equal version passes, so a stored list can be verified again with its own version as the
  // minimum.
  if (p.version < minVersion) throw Refused("older than the cached list");

  EndpointList list;
  list.version = p.version;
  list.issuedAt = p.issuedAt;
  list.expiresAt = p.expiresAt;
  for (const auto& base : p.apiBases) appendOnce(list.apiBases, checkBase(base, deployment.serviceDomain));
  for (const auto& relay : p.relays) appendOnce(list.relays, checkRelay(relay));
  // Counted after duplicates are gone: nine bases of which two normalise to the same text leave
  // eight and pass.
  if (list.apiBases.size() > maxApiBases || list.relays.size() > maxRelays) throw Refused("too many entries");

  for (const auto& edge : p.edges.value_or(std::vector<std::string>{})) {
    // Only accepted hosts count towards the limit, so rejected or repeated entries do not use up a
    // place.
    if (list.edges.size() >= maxEdges) break;
    std::string host = ascii::lower(edge);
    if (EdgeTunnel::allowed(host, deployment.edgeSuffixes)) appendOnce(list.edges, std::move(host));
  }
  list.raw = std::string(envelope);
  list.nostrSign = boardNames(p.nostrSign, deployment.serviceDomain);
  list.nostrInbox = boardNames(p.nostrInbox, deployment.serviceDomain);
  return list;
}

EndpointList verify(std::string_view envelope, std::chrono::system_clock::time_point now, std::int64_t minVersion,
                    const KeyTable& keys, bool forBoards) {
  return verify(envelope, now, minVersion, keys, forBoards, Deployment::compiled());
}

bool ed25519Valid(ByteView publicKey, ByteView message, ByteView signature) {
  // The sizes are tested here so that `Ed25519::verify` is only called with a full-length key and
  // signature.
  if (publicKey.size() != Ed25519::publicKeySize || signature.size() != Ed25519::signatureSize) return false;
  return Ed25519::verify(publicKey, message, signature);
}

std::string checkBase(std::string_view base, std::string_view serviceDomain) {
  constexpr std::string_view scheme = "https://";
  if (base.substr(0, scheme.size()) != scheme) throw Refused("base not https");
  std::string_view rest = base.substr(scheme.size());
  // Only one slash is dropped; a second one is caught by the next test, as are user information,
  // queries and fragments.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("/@?#") != std::string_view::npos) throw Refused("base has a path");
  std::string_view host = rest;
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    // The split is at the first colon, so "host:1:2" leaves "1:2" as the port text and fails. A
    // colon with nothing after it fails too.
    if (!port(rest.substr(colon + 1))) throw Refused("bad port");
  }
  // The dot put before the service domain means that neither the bare domain nor a longer name
  // that merely ends in the same letters passes.
  if (host != ascii::lower(host) || !EdgeTunnel::matchesHostPattern(host) ||
      !endsWith(host, "." + std::string(serviceDomain))) {
    throw Refused("base host not allowed");
  }
  return std::string(scheme) + std::string(rest);
}

std::string checkRelay(std::string_view relay) {
  // The pattern admits up to five digits, so 0 and 99999 get through it and fail in `port`. It
  // also allows one colon only, so `rfind` meets the same colon the pattern split at.
  if (!matchesIpv4Port(relay) || !port(relay.substr(relay.rfind(':') + 1))) throw Refused("relay not ip:port");
  return std::string(relay);
}

std::vector<std::string> boardNames(const std::optional<std::vector<std::string>>& names,
                                    std::string_view serviceDomain) {
  std::vector<std::string> out;
  if (!names) return out;
  for (const auto& name : *names) {
    if (out.size() >= maxBoards) break;
    // Cleaned before the check and the duplicate search, so names that differ only in case or
    // outer blanks become one entry.
    std::string clean = ascii::lower(text::trimSpacesTabs(name));
    if (boardAllowed(clean, serviceDomain)) appendOnce(out, std::move(clean));
  }
  return out;
}

bool boardAllowed(std::string_view name, std::string_view serviceDomain) {
  if (name.size() > maxBoardName || !EdgeTunnel::matchesHostPattern(name)) return false;
  if (std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) return false;
  // The service domain is compared without a leading dot, so the bare domain is refused along with
  // its subdomains.
  return !endsWith(name, serviceDomain) && !endsWith(name, ".local") && !endsWith(name, ".internal");
}

bool boardAllowed(std::string_view name) { return boardAllowed(name, Deployment::compiled().serviceDomain); }


const std::vector<std::string>& mirrors() { return Deployment::compiled().endpointMirrors; }

std::optional<Bytes> decodeDoH(ByteView reply) {
  std::string joined;
  // The callback returns nothing, so its outcome travels in these flags. A `return` inside it
  // leaves only the callback, and the flags are judged after the parse.
  bool readable = true;
  bool txt = false;
  try {
    json::parse(asString(reply), [&](const json::Value& v) {
      if (!v.is_object()) {
        readable = false;
        return;
      }
      auto answers = v.find("Answer");
      if (answers == v.end()) return;
      if (!answers->is_array()) {
        readable = false;
        return;
      }
      for (const auto& a : *answers) {
        // Each answer needs both members, of their types; one that lacks them spoils the reply.
        auto type = a.is_object() ? a.find("type") : a.end();
        auto data = a.is_object() ? a.find("data") : a.end();
        if (!a.is_object() || type == a.end() || data == a.end() || !type->is_number_integer() || !data->is_string()) {
          readable = false;
          return;
        }
        // 16 is the DNS record type TXT. Answers of other types, such as a CNAME ahead of the TXT
        // record, are skipped but must still have both members.
        if (type->get<std::int64_t>() == 16) {
          txt = true;
          joined += data->get<std::string>();
        }
      }
    });
  } catch (const json::Error&) {
    return std::nullopt;
  }
  if (!readable || !txt) return std::nullopt;
  return decodeTXT(joined);
}

std::optional<Bytes> decodeTXT(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    // Long TXT data comes as several quoted strings that may be cut anywhere, so they are joined
    // before decoding: "QUJD" "REVG" becomes QUJDREVG, which decodes to ABCDEF.
    if (c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r') clean.push_back(c);
  }
  auto bytes = base64::decode(clean);
  if (!bytes || bytes->size() > maxSourceBytes) return std::nullopt;
  return bytes;
}

std::vector<std::string> mergeBoards(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  std::vector<std::string> out;
  for (const auto* list : {&first, &second}) {
    for (const auto& name : *list) {
      // Tested before each name, so names from `first` take the places before those from `second`,
      // and a duplicate uses none.
      if (out.size() >= maxBoards) return out;
      appendOnce(out, name);
    }
  }
  return out;
}

std::vector<std::string> withSignedBoards(const std::vector<std::string>& sources,
                                          const std::vector<std::string>& signedBoards) {
  if (signedBoards.empty()) return sources;
  std::vector<std::string> out;
  std::vector<std::string> builtIn;
  for (const auto& s : sources) {
    if (s.starts_with(boardPrefix)) {
      builtIn.push_back(s.substr(boardPrefix.size()));
    } else {
      out.push_back(s);
    }
  }
  // Signed boards go first, so built-in ones are the first to fall off at `maxBoards`. Sources A,
  // nostr:b, C with signed boards d and b give A, C, nostr:d, nostr:b.
  for (const auto& name : mergeBoards(signedBoards, builtIn)) out.push_back(std::string(boardPrefix) + name);
  return out;
}

}  // namespace wren::BackupEndpoints
