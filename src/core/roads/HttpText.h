#pragma once
// The HTTP/1.1 text that the relay and edge roads speak inside their TLS: the request writer, the
// incremental reply reader, chunked transfer decoding and gzip content decoding. Pure functions over
// bytes; nothing here does I/O.

#include "platform/bytes/Bytes.h"

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wren::HttpText {

// ---- request text ----------------------------------------------------------------------------

/// A method, path or header name that would change the shape of the request text (CR, LF, space,
/// a control character; a ":" or nothing at all in a header name). Raised by `request`, and so by
/// `send` before any connection is made.
class RequestError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

using Headers = std::map<std::string, std::string>;

/// The bytes of one HTTP/1.1 request to `host` with "Connection: close". Caller headers named
/// Host, Connection, Content-Length or Transfer-Encoding (any case) are left out; CR and LF are
/// removed from values, and any other control character but tab fails; "Accept-Encoding: gzip" is
/// added unless the caller names an encoding.
/// Throws `RequestError`.
Bytes request(std::string_view host, std::string_view method, std::string_view path, const Headers& headers,
              const std::optional<Bytes>& body);

// ---- reply parsing ---------------------------------------------------------------------------

/// Lower-cased header names; repeated names joined with ", " in the order received.
using HeaderMap = std::map<std::string, std::string>;

struct Response {
  int status = 0;
  HeaderMap headers;
  Bytes body;  ///< after transfer decoding and content decoding
  friend bool operator==(const Response&, const Response&) = default;
};

enum class ParseError {
  incomplete,  ///< more bytes may still complete the reply
  malformed,   ///< no further bytes can make it a valid reply
  tooLarge,    ///< the body (announced, received or unpacked) is larger than `maxBody`
};

/// Thrown by the parsing operations.
struct ParseFailure : std::exception {
  explicit ParseFailure(ParseError e) : error(e) {}
  ParseError error;
  const char* what() const noexcept override;
};

/// The most bytes a decoded body (and a gzip expansion) may hold.
inline constexpr std::size_t maxBody = 8 * 1024 * 1024;
/// The most bytes a reply head, or one chunk-size line, may hold before the reply counts as
/// malformed; keeps a peer that never ends its head from growing the buffer without bound.
inline constexpr std::size_t maxHead = 64 * 1024;
inline constexpr std::size_t maxChunkLine = 4096;

/// Reads one reply as its bytes arrive. Each byte is examined once: the head is parsed when its
/// blank line arrives, and chunked framing is decoded as it streams in, so a reply in many small
/// reads costs no more than one in a single read.
class ReplyReader {
 public:
  /// `limit`: the most bytes the body may hold, announced, received or unpacked (tests use less).
  explicit ReplyReader(std::size_t limit = maxBody);
  ~ReplyReader();
  ReplyReader(ReplyReader&&) noexcept;
  ReplyReader& operator=(ReplyReader&&) noexcept;

  /// Adds received bytes. Bytes past the end of a finished reply are ignored.
  void feed(ByteView bytes);
  /// The reply so far: the response once whole, else throws `ParseFailure` (incomplete or
  /// malformed). `complete` says the stream has ended. Cheap to call after every read.
  Response result(bool complete) const;
  /// Total bytes fed.
  std::size_t received() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

/// The whole-buffer form: the reply in `data`, or throws `ParseFailure`.
Response parse(ByteView data, bool complete);
/// Chunked transfer decoding of the bytes after the head. Throws `ParseFailure`.
Bytes dechunk(ByteView data);
/// gzip (RFC 1952, first member, trailer unchecked). Throws `ParseFailure` (malformed, or tooLarge
/// past `limit`).
Bytes gunzip(ByteView data, std::size_t limit);
/// Content decoding by the header map ("content-encoding" containing gzip). Throws `ParseFailure`.
Bytes unpack(ByteView body, const HeaderMap& headers);

}  // namespace wren::HttpText
