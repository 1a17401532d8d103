#include "core/roads/HttpText.h"

#include "platform/http/RequestLine.h"
#include "platform/text/Ascii.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace wren::HttpText {
namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void fail(ParseError e) { throw ParseFailure(e); }

// A decimal integer with an optional sign, the whole text; nothing on anything else or overflow.
std::optional<long long> decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (!negative && v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
  if (negative && v > static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1) return std::nullopt;
  return negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

// A chunk-size text: hexadecimal with an optional "+", fitting a signed 64-bit integer.
std::optional<long long> hexSize(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
  return static_cast<long long>(v);
}

// Reads one chunk-size line (the bytes before its CR LF). Throws malformed.
std::uint64_t chunkSize(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) >= 0x80) fail(ParseError::malformed);
  auto text = trim(line.substr(0, line.find(';')));
  if (text.empty()) fail(ParseError::malformed);
  auto size = hexSize(text);
  if (!size) fail(ParseError::malformed);
  return static_cast<std::uint64_t>(*size);
}

// Streaming chunked decoder: each byte is looked at once.
class Dechunker {
 public:
  enum class Phase { sizeLine, data, dataEnd, done };

  // Consumes bytes; returns how many were used (fewer only once done). Throws malformed.
  std::size_t feed(ByteView in) {
    std::size_t i = 0;
    while (i < in.size() && phase_ != Phase::done) {
      switch (phase_) {
        case Phase::sizeLine: {
          auto c = static_cast<char>(in[i++]);
          line_.push_back(c);
          if (line_.size() >= 2 && line_[line_.size() - 2] == '\r' && c == '\n') {
            auto size = chunkSize(std::string_view(line_).substr(0, line_.size() - 2));
            line_.clear();
            if (size == 0) {
              phase_ = Phase::done;
            } else {
              if (size > maxBody || out_.size() + size > maxBody) fail(ParseError::tooLarge);
              left_ = size;
              phase_ = Phase::data;
            }
          } else if (line_.size() > maxChunkLine) {
            fail(ParseError::malformed);
          }
          break;
        }
        case Phase::data: {
          auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in.size() - i));
          out_.insert(out_.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
                      in.begin() + static_cast<std::ptrdiff_t>(i + n));
          i += n;
          left_ -= n;
          if (left_ == 0) {
            phase_ = Phase::dataEnd;
            left_ = 2;
          }
          break;
        }
        case Phase::dataEnd:
          // The two bytes after a chunk's data close it; what they hold is not examined.
          ++i;
          if (--left_ == 0) phase_ = Phase::sizeLine;
          break;
        case Phase::done:
          break;
      }
    }
    return i;
  }
  bool done() const { return phase_ == Phase::done; }
  Bytes& output() { return out_; }
  const Bytes& output() const { return out_; }

 private:
  Phase phase_ = Phase::sizeLine;
  std::string line_;
  std::uint64_t left_ = 0;
  Bytes out_;
};

void checkToken(std::string_view text, const char* what, bool header) {
  if (text.empty()) throw RequestError(std::string("empty ") + what);
  if (!(header ? requestline::validHeaderName(text) : requestline::validToken(text))) {
    throw RequestError(std::string("bad character in ") + what);
  }
}

}  // namespace

const char* ParseFailure::what() const noexcept {
  switch (error) {
    case ParseError::incomplete: return "incomplete reply";
    case ParseError::tooLarge: return "reply too large";
    case ParseError::malformed: break;
  }
  return "malformed reply";
}

// ---- request -----------------------------------------------------------------------------------

Bytes request(std::string_view host, std::string_view method, std::string_view path, const Headers& headers,
              const std::optional<Bytes>& body) {
  checkToken(method, "method", false);
  checkToken(path, "path", false);
  std::string text;
  text.reserve(256);
  auto line = [&](std::string_view a, std::string_view b = {}) {
    text += a;
    text += b;
    text += "\r\n";
  };
  text += method;
  text += ' ';
  text += path;
  line(" HTTP/1.1");
  line("Host: ", host);
  line("Connection: close");
  bool callerEncoding = false;
  // std::map orders by code point, capitals first, as the wire order wants.
  for (const auto& [name, value] : headers) {
    checkToken(name, "header name", true);
    auto l = ascii::lower(name);
    if (l == "accept-encoding") callerEncoding = true;
    if (l == "host" || l == "connection" || l == "content-length" || l == "transfer-encoding") continue;
    auto clean = requestline::headerValue(value);
    if (!clean) throw RequestError("control character in the value of " + name);
    text += name;
    text += ": ";
    line(*clean);
  }
  if (!callerEncoding) line("Accept-Encoding: gzip");
  std::size_t length = body ? body->size() : 0;
  std::string upper(method);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  if (length > 0 || upper == "POST" || upper == "PUT" || upper == "PATCH" || upper == "DELETE") {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, length);
    line("Content-Length: ", std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
  }
  text += "\r\n";
  Bytes out(text.begin(), text.end());
  if (body) out.insert(out.end(), body->begin(), body->end());
  return out;
}

// ---- reply reader ------------------------------------------------------------------------------

struct ReplyReader::State {
  enum class Framing { head, chunked, length, empty, untilClose, malformed, tooLarge };
  Framing framing = Framing::head;
  std::string head;  // bytes until the blank line, then the head text itself
  int status = 0;
  HeaderMap headers;
  Dechunker chunks;
  Bytes raw;                  // body bytes for length and until-close framing
  std::uint64_t length = 0;   // the Content-Length
  std::size_t received = 0;

  void parseHead() {
    if (!ascii::validUtf8(head)) {
      framing = Framing::malformed;
      return;
    }
    std::string_view text(head);
    auto eol = text.find("\r\n");
    std::string_view statusLine = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 2);
    // The first two space-separated words; runs of spaces count as one.
    std::vector<std::string_view> words;
    while (words.size() < 2) {
      auto start = statusLine.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      statusLine.remove_prefix(start);
      auto end = statusLine.find(' ');
      words.push_back(statusLine.substr(0, end));
      statusLine = end == std::string_view::npos ? std::string_view() : statusLine.substr(end);
    }
    if (words.size() < 2 || !words[0].starts_with("HTTP/1.")) {
      framing = Framing::malformed;
      return;
    }
    auto code = decimal(words[1]);
    if (!code || *code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max()) {
      framing = Framing::malformed;
      return;
    }
    status = static_cast<int>(*code);
    while (!text.empty() || eol != std::string_view::npos) {
      eol = text.find("\r\n");
      auto line = text.substr(0, eol);
      text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 2);
      auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        auto name = ascii::lower(trim(line.substr(0, colon)));
        auto value = trim(line.substr(colon + 1));
        auto [it, fresh] = headers.try_emplace(name, value);
        if (!fresh) {
          it->second += ", ";
          it->second += value;
        }
      }
      if (eol == std::string_view::npos) break;
    }
    if (auto te = headers.find("transfer-encoding"); te != headers.end() && ascii::lower(te->second).find("chunked") != std::string::npos) {
      framing = Framing::chunked;
    } else if (auto cl = headers.find("content-length"); cl != headers.end()) {
      auto n = decimal(cl->second);
      if (!n || *n < 0) {
        framing = Framing::malformed;
        return;
      }
      length = static_cast<std::uint64_t>(*n);
      // A body announced past the limit is refused before a byte of it is kept.
      framing = length > maxBody ? Framing::tooLarge : Framing::length;
    } else if (status == 204 || status == 304 || (status >= 100 && status <= 199)) {
      framing = Framing::empty;
    } else {
      framing = Framing::untilClose;
    }
  }

  void feed(ByteView in) {
    received += in.size();
    std::size_t i = 0;
    if (framing == Framing::head) {
      while (i < in.size()) {
        head.push_back(static_cast<char>(in[i++]));
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
          head.resize(head.size() - 4);
          parseHead();
          break;
        }
        if (head.size() > maxHead) {
          framing = Framing::malformed;
          return;
        }
      }
    }
    ByteView rest = in.subspan(i);
    if (rest.empty()) return;
    switch (framing) {
      case Framing::chunked:
        try {
          chunks.feed(rest);
        } catch (const ParseFailure& f) {
          framing = f.error == ParseError::tooLarge ? Framing::tooLarge : Framing::malformed;
        }
        break;
      case Framing::length: {
        auto want = length - std::min<std::uint64_t>(length, raw.size());
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want, rest.size()));
        if (raw.size() + n > maxBody) {
          framing = Framing::tooLarge;
          break;
        }
        raw.insert(raw.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
        break;
      }
      case Framing::untilClose:
        if (raw.size() + rest.size() > maxBody) {
          framing = Framing::tooLarge;
          raw = Bytes();
          break;
        }
        raw.insert(raw.end(), rest.begin(), rest.end());
        break;
      default:
        break;
    }
  }

  Response result(bool complete) const {
    switch (framing) {
      case Framing::head:
        fail(complete ? ParseError::malformed : ParseError::incomplete);
      case Framing::malformed:
        fail(ParseError::malformed);
      case Framing::tooLarge:
        fail(ParseError::tooLarge);
      case Framing::chunked: {
        // Chunked framing says itself when it is whole; an end of stream does not finish it.
        if (!chunks.done()) fail(ParseError::incomplete);
        return {status, headers, unpack(chunks.output(), headers)};
      }
      case Framing::length:
        if (raw.size() < length) fail(complete ? ParseError::malformed : ParseError::incomplete);
        return {status, headers, unpack(raw, headers)};
      case Framing::empty:
        return {status, headers, {}};
      case Framing::untilClose:
        if (!complete) fail(ParseError::incomplete);
        return {status, headers, unpack(raw, headers)};
    }
    fail(ParseError::malformed);
  }
};

ReplyReader::ReplyReader() : s_(std::make_unique<State>()) {}
ReplyReader::~ReplyReader() = default;
ReplyReader::ReplyReader(ReplyReader&&) noexcept = default;
ReplyReader& ReplyReader::operator=(ReplyReader&&) noexcept = default;
void ReplyReader::feed(ByteView bytes) { s_->feed(bytes); }
Response ReplyReader::result(bool complete) const { return s_->result(complete); }
std::size_t ReplyReader::received() const { return s_->received; }

Response parse(ByteView data, bool complete) {
  ReplyReader reader;
  reader.feed(data);
  return reader.result(complete);
}

Bytes dechunk(ByteView data) {
  Dechunker d;
  d.feed(data);
  if (!d.done()) fail(ParseError::incomplete);
  return std::move(d.output());
}

Bytes gunzip(ByteView data, std::size_t limit) {
  if (data.size() < 18 || data[0] != 0x1f || data[1] != 0x8b || data[2] != 8) fail(ParseError::malformed);
  const std::uint8_t flags = data[3];
  std::size_t offset = 10;
  auto skipZeroTerminated = [&] {
    while (offset < data.size() && data[offset] != 0) ++offset;
    ++offset;
  };
  if (flags & 0x04) offset += 2 + (static_cast<std::size_t>(data[10]) | static_cast<std::size_t>(data[11]) << 8);
  if (flags & 0x08) skipZeroTerminated();
  if (flags & 0x10) skipZeroTerminated();
  if (flags & 0x02) offset += 2;
  if (offset >= data.size() - 8) fail(ParseError::malformed);

  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail(ParseError::malformed);
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  z.next_in = const_cast<Bytef*>(data.data() + offset);
  z.avail_in = static_cast<uInt>(data.size() - 8 - offset);
  Bytes out;
  std::uint8_t buffer[65536];
  while (true) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    int rc = inflate(&z, Z_FINISH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (out.size() > limit) fail(ParseError::tooLarge);
    if (rc == Z_STREAM_END) return out;
    // With all input given as final, a step that makes no output and wants more input is an error.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) fail(ParseError::malformed);
  }
}

Bytes unpack(ByteView body, const HeaderMap& headers) {
  auto ce = headers.find("content-encoding");
  if (ce != headers.end() && ascii::lower(ce->second).find("gzip") != std::string::npos && !body.empty())
    return gunzip(body, maxBody);
  return Bytes(body.begin(), body.end());
}

}  // namespace wren::HttpText
