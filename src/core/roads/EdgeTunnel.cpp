/*
 * Holds the building blocks of the edge tunnel: the WebSocket upgrade, the frames, the choice of
 * edge hosts and the wording of failures. For the upgrade, a key from `newKey` goes into
 * `upgradeRequest`, and `accept` computes from the same key the value that `parseUpgrade` should
 * find in the reply. After that, `frame` wraps outgoing bytes and `parseFrames` takes whole frames
 * off the front of a receive buffer. The functions keep no state between calls, so the caller
 * holds the key and any unread bytes.
 */
#include "core/roads/EdgeTunnel.h"

#include "core/text/Trim.h"
#include "platform/deploy/Deployment.h"
#include "platform/net/NetlinkPathMonitor.h"
#include "platform/random/OpenSslRandom.h"
#include <boost/system/system_error.hpp>
#include "platform/random/Random.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace wren::EdgeTunnel {
namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Decimal as an integer reader of the platform reads it: an optional sign, then digits only.
std::optional<int> decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A second sign is refused by hand because `from_chars` accepts a minus itself, and "+-5" would
  // otherwise read as -5.
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  long long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (negative) v = -v;
  // Parsing in `long long` lets -2147483648 through, whose digits alone do not fit an `int`.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

bool visibleAscii(std::string_view s) {
  // Space, control characters and bytes above 0x7E fail, whether `char` is signed or not; an empty
  // string passes.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}


std::string describe(Failure::Kind kind, int status, const std::string& text) {
  switch (kind) {
    case Failure::Kind::refused: return "edge refused the upgrade with status " + std::to_string(status);
    case Failure::Kind::connect: return "edge connection failed: " + text;
    case Failure::Kind::busy: return "edge busy (429)";
    case Failure::Kind::handshake: return "edge reply is not HTTP";
    case Failure::Kind::timedOut: return "edge exchange timed out";
    case Failure::Kind::untrusted: return "API host behind the edge is not trusted";
    case Failure::Kind::closed: return "edge connection closed";
    case Failure::Kind::tooLarge: return "edge reply too large";
  }
  return "edge failure";
}

}  // namespace

const std::vector<std::string>& suffixes() { return Deployment::compiled().edgeSuffixes; }
const std::vector<std::string>& builtIn() { return Deployment::compiled().edgeHosts; }

// Both arguments go in unescaped, so neither may contain a line break.
Bytes upgradeRequest(std::string_view host, std::string_view key) {
  std::string text;
  text.reserve(160 + host.size() + key.size());
  text += "GET ";
  text += path;
  text += " HTTP/1.1\r\nHost: ";
  text += host;
  text += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  text += key;
  text += "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: RuvoROZ\r\n\r\n";
  return toBytes(text);
}

// RFC 6455 asks for a 16-byte nonce; in base64 it is 24 characters long.
std::string newKey(Random& random) { return base64::encode(random.bytes(16)); }

std::string accept(std::string_view key) {
  std::string text(key);
  // The fixed GUID of RFC 6455 is appended to the key's base64 text, not to its decoded bytes. The
  // 20-byte hash then encodes to 28 characters.
  text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  auto sha = digest::sha1(asBytes(text));
  return base64::encode(sha);
}

std::optional<Upgrade> parseUpgrade(std::string_view head) {
  std::vector<std::string_view> lines;
  while (true) {
    auto cut = head.find("\r\n");
    // Without a further line break `cut` is `npos` and `substr` takes the whole rest, so text
    // after the last break still counts as a line.
    lines.push_back(head.substr(0, cut));
    if (cut == std::string_view::npos) break;
    head.remove_prefix(cut + 2);
  }
  // The platform's split drops nothing but an empty text, which has no line at all.
  if (lines.size() == 1 && lines[0].empty()) return std::nullopt;

  std::vector<std::string_view> pieces;
  std::string_view status = lines[0];
  while (!status.empty()) {
    auto sp = status.find(' ');
    auto piece = status.substr(0, sp);
    // Runs of spaces yield no empty pieces, so the status code is the second piece even after a
    // double space.
    if (!piece.empty()) pieces.push_back(piece);
    if (sp == std::string_view::npos) break;
    status.remove_prefix(sp + 1);
  }
  if (pieces.size() < 2) return std::nullopt;
  auto code = decimal(pieces[1]);
  if (!code) return std::nullopt;

  Upgrade out;
  out.status = *code;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto colon = lines[i].find(':');
    // A line without a colon is skipped rather than failing the reply; when a header repeats, the
    // last accepted value wins.
    if (colon == std::string_view::npos) continue;
    auto name = lowerAscii(text::trimBlanks(lines[i].substr(0, colon)));
    auto value = text::trimBlanks(lines[i].substr(colon + 1));
    if (name == "sec-websocket-accept") {
      out.accept = std::string(value);
    } else if (name == "x-edge-ticket" && value.size() <= maxTicket && visibleAscii(value)) {
      out.ticket = std::string(value);
    }
  }
  return out;
}

// RFC 6455 requires a client to mask its frames, with a fresh unpredictable mask for each, hence
// the random draw when `mask` is absent. Passing a mask makes the output reproducible.
Bytes frame(std::uint8_t opcode, ByteView payload, std::optional<std::array<std::uint8_t, 4>> mask) {
  std::array<std::uint8_t, 4> m{};
  if (mask) {
    m = *mask;
  } else {
    systemRandom().fill(m);
  }
  const std::uint64_t n = payload.size();
  Bytes out;
  // 14 is the largest header: two bytes, an eight-byte length and a four-byte mask.
  out.reserve(14 + payload.size());
  // 0x80 is the FIN bit: each frame leaves as a complete message.
  out.push_back(static_cast<std::uint8_t>(opcode | 0x80));
  if (n <= 125) {
    out.push_back(static_cast<std::uint8_t>(n | 0x80));
  } else if (n <= 65535) {
    // 0xFE is the mask bit plus 126, announcing a 16-bit big-endian length: 300 bytes give FE 01
    // 2C.
    out.push_back(0xFE);
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    // The mask bit plus 127 announces a 64-bit length, highest byte first.
    out.push_back(0xFF);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  out.insert(out.end(), m.begin(), m.end());
  std::size_t base = out.size();
  out.resize(base + payload.size());
  for (std::size_t i = 0; i < payload.size(); ++i) out[base + i] = payload[i] ^ m[i % 4];
  return out;
}

// Call it again with more bytes once the caller has dropped `consumed` bytes from the front; an
// incomplete frame at the end stays uncounted.
Frames parseFrames(ByteView buffer) {
  Frames out;
  std::size_t at = 0;
  // `at` never passes the end, because a frame is consumed only when it is whole, so the unsigned
  // subtraction cannot wrap.
  while (buffer.size() - at >= 2) {
    const std::uint8_t b0 = buffer[at];
    const std::uint8_t b1 = buffer[at + 1];
    const std::size_t left = buffer.size() - at;
    std::uint64_t length = b1 & 0x7F;
    std::size_t header = 2;
    if (length == 127) {
      if (left < 10) break;
      length = 0;
      for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | buffer[at + 2 + i];
      // Checked before the length enters the sum below, which a value near 2^64 could wrap, and
      // without waiting for the payload. The throw also discards frames already read in this call.
      if (length > maxFramePayload) throw FrameFailure{};
      header = 10;
    } else if (length == 126) {
      if (left < 4) break;
      length = (std::uint64_t{buffer[at + 2]} << 8) | buffer[at + 3];
      header = 4;
    }
    const std::size_t maskBytes = (b1 & 0x80) ? 4 : 0;
    // An unmasked 300-byte payload needs 4 + 0 + 300 = 304 bytes; with fewer, the loop stops and
    // `consumed` stays at the end of the previous frame.
    if (left < header + maskBytes + length) break;
    const std::uint8_t* mask = buffer.data() + at + header;
    const std::uint8_t* data = mask + maskBytes;

    Frame f;
    // The FIN bit is not looked at: a continuation, opcode 0, is data like text and binary, so a
    // fragmented message comes out as successive data frames.
    switch (b0 & 0x0F) {
      case 0:
      case 1:
      case 2: f.kind = Frame::Kind::data; break;
      case 9: f.kind = Frame::Kind::ping; break;
      case 8: f.kind = Frame::Kind::close; break;
      default: f.kind = Frame::Kind::other; break;
    }
    // A ping keeps its payload because a pong has to echo it; close and other frames are reported
    // with an empty one.
    if (f.kind == Frame::Kind::data || f.kind == Frame::Kind::ping) {
      f.payload.assign(data, data + length);
      if (maskBytes) {
        for (std::size_t i = 0; i < f.payload.size(); ++i) f.payload[i] ^= mask[i % 4];
      }
    }
    out.frames.push_back(std::move(f));
    at += header + maskBytes + length;
    out.consumed = at;
  }
  return out;
}

bool matchesHostPattern(std::string_view host) {
  // One pass over the characters, one small state: the regular expression this follows would
  // backtrack on long runs of label characters.
  std::size_t labels = 0;
  std::size_t labelLength = 0;
  // Starts as if after a dot, at the beginning of a label.
  char previous = '.';
  for (char c : host) {
    if (c == '.') {
      if (labelLength == 0 || previous == '-') return false;
      ++labels;
      labelLength = 0;
    } else {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (!alnum && c != '-') return false;
      // Refuses a label that begins with a hyphen; one that ends with a hyphen is caught through
      // `previous` at the dot or after the loop.
      if (c == '-' && labelLength == 0) return false;
      if (++labelLength > 63) return false;
    }
    previous = c;
  }
  // The last label has no dot to trigger its check, so it is repeated here; this also refuses an
  // empty host and a trailing dot.
  if (labelLength == 0 || previous == '-') return false;
  // `labels` counts dots: "a.b" gives 1 + 1 = 2 and passes, a single-label name gives 1 and fails.
  return labels + 1 >= 2;
}

bool allowed(std::string_view host, const std::vector<std::string>& list) {
  // Upper case is refused, not folded, so an accepted host has one spelling.
  if (host != lowerAscii(host)) return false;
  if (host.size() > 253) return false;
  if (!matchesHostPattern(host)) return false;
  for (const auto& suffix : list) {
    // Compares characters, not labels, so a suffix must start with a dot to match at a label
    // boundary. The first suffix that matches decides, and a host equal to it is refused.
    if (host.size() >= suffix.size() && host.substr(host.size() - suffix.size()) == suffix) {
      return host.size() > suffix.size();
    }
  }
  return false;
}

bool allowed(std::string_view host) { return allowed(host, suffixes()); }

std::string netKey(net::PathMonitor& monitor) {
  try {
    return monitor.current().netKey();
  } catch (const std::exception&) {
    // A failed look at the network still yields a usable key, shared by all such failures.
    return "other";
  }
}

std::string netKey() {
  try {
    return net::NetlinkPathMonitor::snapshot().netKey();
  } catch (const std::exception&) {
    return "other";
  }
}

boost::system::error_code streamError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    return e.code();
  } catch (const std::system_error& e) {
    return boost::system::error_code(e.code());
  } catch (const std::bad_alloc&) {
    return boost::system::error_code(static_cast<int>(std::errc::not_enough_memory), boost::system::generic_category());
  } catch (...) {
  }
  // A null pointer and unrecognised exceptions end here, so neither is reported as success.
  return boost::system::error_code(static_cast<int>(std::errc::protocol_error), boost::system::generic_category());
}

std::vector<std::string> order(const std::vector<std::string>& hosts, const std::optional<std::string>& remembered,
                               std::size_t n, Random& random) {
  std::vector<std::string> first;
  std::vector<std::string> rest;
  for (const auto& h : hosts) {
    // A remembered host that is not in `hosts` is not added.
    if (remembered && h == *remembered) {
      first.push_back(h);
    } else {
      rest.push_back(h);
    }
  }
  // Fisher-Yates with unbiased draws from the seam.
  for (std::size_t i = rest.size(); i > 1; --i) {
    // The drawn index may be `i - 1` itself, which leaves that host in place.
    std::swap(rest[i - 1], rest[random.below(i)]);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  // Cutting after the shuffle makes the dropped hosts a random choice, while a remembered host
  // stays in front and survives for any `n` above zero.
  if (first.size() > n) first.resize(n);
  return first;
}

std::vector<std::string> order(const std::vector<std::string>& hosts, const std::optional<std::string>& remembered,
                               std::size_t n) {
  return order(hosts, remembered, n, systemRandom());
}

// `text` has been moved from by the time `describe` runs, so it reads `text_`, which must be
// declared before `what_`.
Failure::Failure(Kind kind, int status, std::string text)
    : kind_(kind), status_(status), text_(std::move(text)), what_(describe(kind, status, text_)) {}

Failure Failure::refused(int status) { return Failure(Kind::refused, status, {}); }
Failure Failure::connect(std::string text) { return Failure(Kind::connect, 0, std::move(text)); }

// Reduces an error to a coarse word; one that is not a `Failure` counts as "refused".
std::string_view kind(const std::exception& error) {
  const auto* f = dynamic_cast<const Failure*>(&error);
  if (!f) return "refused";
  switch (f->kind()) {
    case Failure::Kind::refused: return "http_other";
    case Failure::Kind::busy: return "http_429";
    case Failure::Kind::timedOut: return "timeout";
    case Failure::Kind::handshake:
    case Failure::Kind::untrusted: return "tls";
    case Failure::Kind::tooLarge: return "http_other";
    case Failure::Kind::connect:
    case Failure::Kind::closed: return "refused";
  }
  return "refused";
}

std::string_view kind(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return kind(e);
  } catch (...) {
  }
  return "refused";
}

}  // namespace wren::EdgeTunnel
