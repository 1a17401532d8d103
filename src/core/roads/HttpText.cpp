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

  explicit Dechunker(std::size_t limit) : limit_(limit) {}

  // Consumes bytes up to the end of the next piece of chunk data (so the caller can decode that
  // piece before any later byte is judged), or all of them; returns how many were used. Throws
  // malformed, or tooLarge for a chunk that would take the body past the limit.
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
              if (size > limit_ || out_.size() + size > limit_) fail(ParseError::tooLarge);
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
          return i;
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
  std::size_t limit_;
  Phase phase_ = Phase::sizeLine;
  std::string line_;
  std::uint64_t left_ = 0;
  Bytes out_;
};

// gzip content decoding as the compressed bytes arrive (RFC 1952, first member, trailer unchecked):
// the header is skipped as it streams in and the DEFLATE data is inflated from every piece at once,
// so output past the limit is caught when it is made, not after the whole compressed body is in.
class GzipStreamDecoder {
 public:
  explicit GzipStreamDecoder(std::size_t limit) : limit_(limit) {}
  ~GzipStreamDecoder() {
    if (inflating_) inflateEnd(&z_);
  }
  GzipStreamDecoder(const GzipStreamDecoder&) = delete;
  GzipStreamDecoder& operator=(const GzipStreamDecoder&) = delete;

  // The next compressed bytes. Throws tooLarge once the output passes the limit, malformed when
  // the header or the data can no longer be valid.
  void feed(ByteView in) {
    std::size_t i = 0;
    while (i < in.size() && stage_ != Stage::ended) {
      if (stage_ == Stage::data) {
        inflateFrom(in.subspan(i));
        return;
      }
      header(in[i++]);
    }
  }

  // The decoded body, when `total` compressed bytes made the whole input: it must hold the header,
  // DEFLATE data that ended, and the 8-byte trailer after them. Throws malformed.
  const Bytes& result(std::uint64_t total) const {
    if (total < 18 || stage_ != Stage::ended || dataStart_ >= total - 8 || dataEnd_ > total - 8)
      fail(ParseError::malformed);
    return out_;
  }

 private:
  enum class Stage { fixed, extraLength, extra, name, comment, headerCheck, data, ended };
  static constexpr std::uint8_t fhcrc = 0x02, fextra = 0x04, fname = 0x08, fcomment = 0x10;

  // One header byte; the stage after the fixed ten bytes follows the flags in RFC 1952's order.
  void header(std::uint8_t c) {
    const std::uint64_t at = fed_++;
    switch (stage_) {
      case Stage::fixed:
        if ((at == 0 && c != 0x1f) || (at == 1 && c != 0x8b) || (at == 2 && c != 8)) fail(ParseError::malformed);
        if (at == 3) flags_ = c;
        if (at == 9) next(Stage::extraLength);
        return;
      case Stage::extraLength:
        left_ |= static_cast<std::uint64_t>(c) << (8 * (at - 10));
        if (at == 11) {
          if (left_ == 0) {
            next(Stage::name);
          } else {
            stage_ = Stage::extra;
          }
        }
        return;
      case Stage::extra:
        if (--left_ == 0) next(Stage::name);
        return;
      case Stage::name:
        if (c == 0) next(Stage::comment);
        return;
      case Stage::comment:
        if (c == 0) next(Stage::headerCheck);
        return;
      case Stage::headerCheck:
        if (--left_ == 0) next(Stage::data);
        return;
      case Stage::data:
      case Stage::ended: return;
    }
  }

  // Moves on to `stage`, or past it when the flags leave it out.
  void next(Stage stage) {
    left_ = 0;
    if (stage == Stage::extraLength && !(flags_ & fextra)) stage = Stage::name;
    if (stage == Stage::name && !(flags_ & fname)) stage = Stage::comment;
    if (stage == Stage::comment && !(flags_ & fcomment)) stage = Stage::headerCheck;
    if (stage == Stage::headerCheck) {
      if (flags_ & fhcrc) {
        left_ = 2;
      } else {
        stage = Stage::data;
      }
    }
    stage_ = stage;
    if (stage_ == Stage::data) {
      dataStart_ = fed_;
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) fail(ParseError::malformed);
      inflating_ = true;
    }
  }

  // Inflates into a buffer on the stack and appends what came out: a read of one byte costs what
  // inflating it costs, not the clearing of output space it never fills.
  void inflateFrom(ByteView in) {
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    std::uint8_t piece[step];
    while (true) {
      z_.next_out = piece;
      z_.avail_out = static_cast<uInt>(step);
      int rc = inflate(&z_, Z_NO_FLUSH);
      const std::size_t made = step - z_.avail_out;
      if (made > limit_ - std::min(limit_, out_.size())) fail(ParseError::tooLarge);
      out_.insert(out_.end(), piece, piece + made);
      if (rc == Z_STREAM_END) {
        stage_ = Stage::ended;
        break;
      }
      // Z_BUF_ERROR: nothing more to do until more input comes.
      if (rc == Z_BUF_ERROR || (rc == Z_OK && z_.avail_in == 0 && z_.avail_out != 0)) break;
      if (rc != Z_OK) fail(ParseError::malformed);
    }
    const std::size_t used = in.size() - z_.avail_in;
    fed_ += used;
    if (stage_ == Stage::ended) dataEnd_ = fed_;
  }

  static constexpr std::size_t step = 16384;
  std::size_t limit_;
  Stage stage_ = Stage::fixed;
  std::uint8_t flags_ = 0;
  std::uint64_t left_ = 0;
  std::uint64_t fed_ = 0;        // compressed bytes taken so far (those after the data's end are not)
  std::uint64_t dataStart_ = 0;  // where the DEFLATE data begins
  std::uint64_t dataEnd_ = 0;    // just past it, once it ended
  z_stream z_{};
  bool inflating_ = false;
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
  explicit State(std::size_t bodyLimit) : limit(bodyLimit), chunks(bodyLimit) {}
  std::size_t limit;
  Framing framing = Framing::head;
  std::string head;  // bytes until the blank line, then the head text itself
  int status = 0;
  HeaderMap headers;
  Dechunker chunks;
  Bytes raw;                  // body bytes for length and until-close framing
  std::uint64_t length = 0;   // the Content-Length
  std::size_t received = 0;
  // A gzip body is decoded as it arrives, so its expansion meets the limit when it happens.
  std::unique_ptr<GzipStreamDecoder> gzip;
  std::size_t unpacked = 0;  // body bytes (after transfer decoding) handed to `gzip`

  // Hands the body bytes that arrived since the last call to the gzip decoder.
  void inflateNew(const Bytes& body) {
    if (!gzip || unpacked == body.size()) return;
    try {
      gzip->feed(ByteView(body).subspan(unpacked));
      unpacked = body.size();
    } catch (const ParseFailure& f) {
      gzip.reset();
      framing = f.error == ParseError::tooLarge ? Framing::tooLarge : Framing::malformed;
    }
  }
  // The body after content decoding.
  Bytes decoded(const Bytes& body) const {
    if (!gzip || body.empty()) return body;
    return gzip->result(body.size());
  }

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
      framing = length > limit ? Framing::tooLarge : Framing::length;
    } else if (status == 204 || status == 304 || (status >= 100 && status <= 199)) {
      framing = Framing::empty;
    } else {
      framing = Framing::untilClose;
    }
    auto ce = headers.find("content-encoding");
    if (framing != Framing::empty && framing != Framing::tooLarge && ce != headers.end() &&
        ascii::lower(ce->second).find("gzip") != std::string::npos)
      gzip = std::make_unique<GzipStreamDecoder>(limit);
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
    // The body: each piece is decoded before a later byte is looked at, so the first byte that
    // makes the reply bad names the failure however the bytes were cut into reads.
    ByteView rest = in.subspan(i);
    while (!rest.empty()) {
      switch (framing) {
        case Framing::chunked: {
          std::size_t used = 0;
          try {
            used = chunks.feed(rest);
          } catch (const ParseFailure& f) {
            framing = f.error == ParseError::tooLarge ? Framing::tooLarge : Framing::malformed;
            return;
          }
          rest = rest.subspan(used);
          inflateNew(chunks.output());
          if (chunks.done()) return;
          break;
        }
        case Framing::length: {
          auto want = length - std::min<std::uint64_t>(length, raw.size());
          auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want, rest.size()));
          raw.insert(raw.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
          inflateNew(raw);
          return;
        }
        case Framing::untilClose: {
          // The bytes up to the limit are decoded first: a bad gzip byte among them comes before
          // the byte past the limit.
          auto n = std::min(rest.size(), limit - std::min(limit, raw.size()));
          raw.insert(raw.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
          inflateNew(raw);
          if (n < rest.size() && framing == Framing::untilClose) {
            framing = Framing::tooLarge;
            raw = Bytes();
          }
          return;
        }
        default:
          return;
      }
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
        return {status, headers, decoded(chunks.output())};
      }
      case Framing::length:
        if (raw.size() < length) fail(complete ? ParseError::malformed : ParseError::incomplete);
        return {status, headers, decoded(raw)};
      case Framing::empty:
        return {status, headers, {}};
      case Framing::untilClose:
        if (!complete) fail(ParseError::incomplete);
        return {status, headers, decoded(raw)};
    }
    fail(ParseError::malformed);
  }
};

ReplyReader::ReplyReader(std::size_t limit) : s_(std::make_unique<State>(limit)) {}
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
  Dechunker d(maxBody);
  while (!data.empty() && !d.done()) data = data.subspan(d.feed(data));
  if (!d.done()) fail(ParseError::incomplete);
  return std::move(d.output());
}

Bytes gunzip(ByteView data, std::size_t limit) {
  if (data.size() < 18 || data[0] != 0x1f || data[1] != 0x8b || data[2] != 8) fail(ParseError::malformed);
  // The whole input is here: the DEFLATE data must end before the trailer.
  GzipStreamDecoder decoder(limit);
  decoder.feed(data.first(data.size() - 8));
  return decoder.result(data.size());
}

Bytes unpack(ByteView body, const HeaderMap& headers) {
  auto ce = headers.find("content-encoding");
  if (ce != headers.end() && ascii::lower(ce->second).find("gzip") != std::string::npos && !body.empty())
    return gunzip(body, maxBody);
  return Bytes(body.begin(), body.end());
}

}  // namespace wren::HttpText
