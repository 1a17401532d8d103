// The relay road's request text, reply parser and relay choice, without sockets.
#include "core/roads/ApiRelay.h"

#include "core/records/FleetServer.h"

#include "support/TempDir.h"
#include "support/core/EndlessGzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace wren {
namespace apiRelayTest {
namespace {

using namespace ApiRelay;

std::string text(const Bytes& b) { return asString(b); }

Bytes fixture(const std::string& name) {
  // Binary mode, so the CR LF pairs that frame a reply arrive as they are stored.
  std::ifstream in(test::dataPath("roads/" + name), std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The outcome of a parse as one comparable value.
struct Outcome {
  std::optional<Response> response;
  std::optional<ParseError> error;
  // Lets two parses be compared whole, failures included, which the byte-at-a-time test depends
  // on.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Turns a ParseFailure into a value. Other exceptions pass through and fail the test that called
// it.
template <class F>
Outcome outcome(F&& f) {
  try {
    return {f(), {}};
  } catch (const ParseFailure& e) {
    return {{}, e.error};
  }
}

// Items {"n":0} to {"n":199}, repetitive enough to pack well. The gzip fixtures are expected to
// unpack to exactly this text, so a change here has to be made in them too.
std::string bigJson() {
  std::string s = R"({"status":"ok","items":[)";
  for (int i = 0; i < 200; ++i) s += (i ? "," : "") + std::string(R"({"n":)") + std::to_string(i) + "}";
  return s + "]}";
}

// ---- request text ---------------------------------------------------------------------------

TEST(ApiRelayRequest, LinesInWireOrder) {
  // The caller's headers come out sorted by name, not in the order given, and Accept-Encoding:
  // gzip is added because the caller named none.
  auto bytes = request("GET", "/v1/whoami", {{"X-Wren-Platform", "linux"}, {"Accept-Language", "en"}}, std::nullopt);
  EXPECT_EQ(text(bytes),
            "GET /v1/whoami HTTP/1.1\r\nHost: api.wren.test\r\nConnection: close\r\nAccept-Language: en\r\n"
            "X-Wren-Platform: linux\r\nAccept-Encoding: gzip\r\n\r\n");
}

TEST(ApiRelayRequest, FramingHeadersOfTheCallerNeverReachTheWire) {
  // Names are matched without regard to case, so HOST and connection are dropped too, and the
  // length is 2 for the real body, not the caller's 99. The caller's own accept-encoding stands in
  // for the default. Line breaks inside a value vanish, which turns the value of Z into abc.
  auto bytes = text(request("POST", "/v1/x",
                            {{"HOST", "evil.test"}, {"connection", "keep-alive"}, {"Content-Length", "99"},
                             {"Transfer-Encoding", "chunked"}, {"accept-encoding", "identity"}, {"Z", "a\r\nb\nc"}},
                            toBytes("{}")));
  EXPECT_EQ(bytes,
            "POST /v1/x HTTP/1.1\r\nHost: api.wren.test\r\nConnection: close\r\nZ: abc\r\n"
            "accept-encoding: identity\r\nContent-Length: 2\r\n\r\n{}");
}

// DELETE, POST and PUT state a length of 0 even without a body, and a lower-case method counts the
// same. A GET gets the line only when there are bytes to send, so an empty body and no body look
// alike.
TEST(ApiRelayRequest, LengthLineByMethodAndBody) {
  struct Case {
    const char* method;
    std::optional<Bytes> body;
    const char* lengthLine;  // nullptr: none
  } cases[] = {
      {"DELETE", std::nullopt, "Content-Length: 0\r\n"},
      {"post", Bytes{}, "Content-Length: 0\r\n"},
      {"PUT", std::nullopt, "Content-Length: 0\r\n"},
      {"PATCH", toBytes("ab"), "Content-Length: 2\r\n"},
      {"GET", std::nullopt, nullptr},
      {"GET", Bytes{}, nullptr},
      {"GET", toBytes("abc"), "Content-Length: 3\r\n"},
  };
  for (const auto& c : cases) {
    auto t = text(request(c.method, "/", {}, c.body));
    if (c.lengthLine) {
      EXPECT_NE(t.find(c.lengthLine), std::string::npos) << c.method;
    } else {
      // Searches for the bare name, so a length line with any number would be caught.
      EXPECT_EQ(t.find("Content-Length"), std::string::npos) << c.method;
    }
  }
}

TEST(ApiRelayRequest, RefusesTextThatWouldReshapeTheRequest) {
  struct Case {
    // Each row spoils one of the three and keeps the other two valid, so the refusal can be put
    // down to that one.
    std::string method, path, header;
  } cases[] = {
      {"GET /admin HTTP/1.1\r\nX:", "/", "A"}, {"GE T", "/", "A"}, {"", "/", "A"},
      {"GET", "/a b", "A"},  {"GET", "/a\r\nX: y", "A"}, {"GET", "/a\x01", "A"}, {"GET", "", "A"},
      {"GET", "/", "X-A b"}, {"GET", "/", "X:Y"}, {"GET", "/", "X\r\nY"}, {"GET", "/", ""},
      {"GET", "/", std::string("X\0Y", 3)}, {"GET", "/", "X\x7f"},
  };
  for (const auto& c : cases) {
    // The header value is plain on purpose; values have their own rule, which drops CR and LF
    // instead of refusing them.
    EXPECT_THROW(request(c.method, c.path, {{c.header, "v"}}, std::nullopt), RequestError)
        << c.method << " " << c.path << " " << c.header;
  }
}

// ---- reply parsing --------------------------------------------------------------------------

struct FixtureCase {
  // When error is set, the status, body and headers of the row are not looked at.
  const char* file;
  bool complete;           // the stream has ended after the fixture
  std::optional<ParseError> error;
  int status;
  std::string body;
  HeaderMap headers;       // checked when not empty
};

// Shared by the two tests below. A chunked reply marks its own end, so it gives the same result
// whether or not the stream has ended; a reply without a length stays incomplete until the close,
// which is why these files appear twice.
std::vector<FixtureCase> fixtureCases() {
  return {
      {"length.http", false, {}, 200, "hello", {{"content-type", "application/json"}, {"content-length", "5"}}},
      {"chunked.http", false, {}, 200, "Wikipedia", {}},
      {"chunked.http", true, {}, 200, "Wikipedia", {}},
      {"gzip-fname.http", false, {}, 200, bigJson(), {}},
      {"chunked-gzip.http", false, {}, 200, bigJson(), {}},
      {"http10-until-close.http", false, ParseError::incomplete, 0, "", {}},
      {"http10-until-close.http", true, {}, 200, "body until the end", {{"server", "test"}}},
      {"no-content.http", false, {}, 204, "", {{"x-extra", "1"}}},
      {"repeated-headers.http", false, {}, 404, "{}", {{"set-thing", "a, b"}, {"content-length", "2"}}},
      {"bad-version.http", false, ParseError::malformed, 0, "", {}},
      {"bad-chunk-size.http", false, ParseError::malformed, 0, "", {}},
  };
}

TEST(ApiRelayParse, FixturesDecode) {
  for (const auto& c : fixtureCases()) {
    auto got = outcome([&] { return parse(fixture(c.file), c.complete); });
    if (c.error) {
      EXPECT_EQ(got.error, c.error) << c.file;
      continue;
    }
    // ASSERT, because the lines below read through the optional.
    ASSERT_TRUE(got.response) << c.file;
    EXPECT_EQ(got.response->status, c.status) << c.file;
    EXPECT_EQ(text(got.response->body), c.body) << c.file;
    if (!c.headers.empty()) {
      EXPECT_EQ(got.response->headers, c.headers) << c.file;
    }
  }
}

// Fed one byte at a time, the reader agrees with the whole-buffer parse of every prefix, and at
// the end with the whole fixture.
TEST(ApiRelayParse, ByteAtATimeEqualsWhole) {
  for (const auto& c : fixtureCases()) {
    auto all = fixture(c.file);
    // One reader lives through the whole loop, while parse starts afresh on each prefix. Asking
    // for a result after every byte must therefore leave the reader able to take more.
    ReplyReader reader;
    for (std::size_t i = 0; i < all.size(); ++i) {
      reader.feed(ByteView(all).subspan(i, 1));
      auto prefix = ByteView(all).first(i + 1);
      ASSERT_EQ(outcome([&] { return reader.result(false); }), outcome([&] { return parse(prefix, false); }))
          << c.file << " at " << i;
    }
    // The loop asked with the stream still open; this asks once more with the row's own end state,
    // which matters for bodies that run until close.
    EXPECT_EQ(outcome([&] { return reader.result(c.complete); }), outcome([&] { return parse(all, c.complete); }))
        << c.file;
  }
}

TEST(ApiRelayParse, HeadAndFramingCases) {
  // The same bytes can end differently once the stream has closed: 3 of 5 announced bytes are
  // incomplete while it is open and malformed after it. A cut chunked body stays incomplete in
  // both states.
  struct Case {
    // Sizes are read leniently: a length of +2 takes "he" from "hello", and the chunk line " +4
    // ;x" means 4. The last chunk's line "0" ends the body without the blank line after it.
    std::string bytes;
    bool complete;
    // Too large is kept for sizes that can be read: 0x900000 is 9437184 and past the limit, while
    // 0x8000000000000000 is 2^63, one more than a signed 64-bit number holds, and counts as
    // malformed. A length of exactly maxBody is allowed and merely incomplete.
    std::optional<ParseError> error;
    int status = 0;
    std::string body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", false, ParseError::incomplete},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nContent-Len", false, ParseError::incomplete},
      {"HTTP/1.1 200 OK\r\nContent-Len", true, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\nhello", false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nhello", false, {}, 200, "he"},
      {"HTTP/1.1 +201\r\nContent-Length: 0\r\n\r\n", false, {}, 201, ""},
      {"HTTP/1.0 200\r\nContent-Length: 0\r\n\r\n", false, {}, 200, ""},
      {"HTTP/2.0 200\r\nContent-Length: 0\r\n\r\n", false, ParseError::malformed},
      {"HTTPS/1.1 200\r\nContent-Length: 0\r\n\r\n", false, ParseError::malformed},
      {"HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false, ParseError::malformed},
      {"HTTP/1.1 2x0\r\nContent-Length: 0\r\n\r\n", false, ParseError::malformed},
      {"HTTP/1.1 200 \xff\xfe\r\nContent-Length: 0\r\n\r\n", false, ParseError::malformed},
      {"HTTP/1.1 304 Not Modified\r\n\r\n", false, {}, 304, ""},
      {"HTTP/1.1 200 OK\r\n\r\nabc", false, ParseError::incomplete},
      {"HTTP/1.1 200 OK\r\n\r\nabc", true, {}, 200, "abc"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n3\r\nabc\r\n0\r\n", false, {}, 200, "abc"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWik", false, ParseError::incomplete},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWik", true, ParseError::incomplete},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\nWiki\r\n0\r\n", false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4g\r\nWiki\r\n0\r\n", false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n +4 ;x\r\nWiki\r\n0\r\n", false, {}, 200, "Wiki"},
      // Bodies past the limit are too large, whether announced by a chunk or by the length.
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\n", false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n900000\r\n", false, ParseError::tooLarge},
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(maxBody + 1) + "\r\n\r\nab", false, ParseError::tooLarge},
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(maxBody) + "\r\n\r\nab", false, ParseError::incomplete},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 17\r\n\r\n\x1f\x8b\x08" + std::string(14, 'x'),
       false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 20\r\n\r\n\x1f\x8c\x08" + std::string(17, 'x'),
       false, ParseError::malformed},
      {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", false, {}, 200, ""},
  };
  for (const auto& c : cases) {
    auto got = outcome([&] { return parse(asBytes(c.bytes), c.complete); });
    if (c.error) {
      EXPECT_EQ(got.error, c.error) << c.bytes;
    } else {
      ASSERT_TRUE(got.response) << c.bytes;
      EXPECT_EQ(got.response->status, c.status) << c.bytes;
      EXPECT_EQ(text(got.response->body), c.body) << c.bytes;
    }
  }
}

// Packs data in a single deflate call. The length goes through zlib's uInt, so this suits test
// bodies of some megabytes, not inputs of 4 GiB or more.
Bytes gzipOf(const Bytes& data) {
  z_stream z{};
  // A window of 15 bits is the largest, and adding 16 makes zlib write a gzip header and trailer
  // instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // deflateBound is the worst case for the packed size, so the one Z_FINISH call below has room to
  // finish.
  Bytes out(deflateBound(&z, data.size()) + 64);
  // next_in is not const in zlib's struct by default, though deflate only reads from it.
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer to the bytes written; total_out is read before deflateEnd gives the stream up.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(ApiRelayParse, GzipOutputLimit) {
  // The limit itself is still allowed; one byte more is too large.
  Bytes atLimit(maxBody, 'a');
  EXPECT_EQ(gunzip(gzipOf(atLimit), maxBody).size(), maxBody);
  Bytes over(maxBody + 1, 'a');
  try {
    gunzip(gzipOf(over), maxBody);
    ADD_FAILURE() << "a body past the limit was unpacked";
  } catch (const ParseFailure& f) {
    EXPECT_EQ(f.error, ParseError::tooLarge);
  }
  // A truncated stream never reports its end.
  auto cut = gzipOf(toBytes(bigJson()));
  // Removes everything from byte 40 up to the last eight. Those eight are the gzip trailer, so the
  // input still ends like a whole stream while its compressed data breaks off.
  cut.erase(cut.begin() + 40, cut.end() - 8);
  EXPECT_THROW(gunzip(cut, maxBody), ParseFailure);
}

using test::endlessGzip;

// A body in one of the three framings that carry one; `chunks` wraps each piece as a chunk.
struct Framed {
  const char* name;
  std::string head;
  bool chunked;
};
// The length row announces exactly maxBody, the largest size let through at the head, so that only
// the expansion can trip the limit.
const Framed framings[] = {
    {"until close", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n", false},
    {"chunked", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", true},
    {"length", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(maxBody) + "\r\n\r\n",
     false},
};

// Wraps a piece as one chunk when the framing asks for it: 1024 bytes go out as "400", CR LF, the
// data and CR LF. The piece must not be empty, since a chunk of size 0 would end the body.
Bytes framedPiece(const Framed& f, ByteView piece) {
  if (!f.chunked) return Bytes(piece.begin(), piece.end());
  char size[24];
  auto end = std::to_chars(size, size + sizeof size, piece.size(), 16).ptr;
  Bytes out(size, end);
  out.push_back('\r');
  out.push_back('\n');
  out.insert(out.end(), piece.begin(), piece.end());
  out.push_back('\r');
  out.push_back('\n');
  return out;
}

// A gzip body is decoded as it streams in: one that expands past the limit is too large as soon as
// it does (after some kilobytes of a body of zeros), in every framing, while the stream goes on.
TEST(ApiRelayParse, GzipExpansionIsTooLargeAsSoonAsItPassesTheLimit) {
  // Expands to 1 MiB past the limit, so the limit is crossed before the data runs out.
  const auto body = endlessGzip(maxBody + (1 << 20));
  for (const auto& f : framings) {
    ReplyReader reader;
    reader.feed(asBytes(f.head));
    // Counts packed bytes of the body, without the head or the chunk lines.
    std::size_t fed = 0;
    std::optional<ParseError> error;
    while (fed < body.size() && !error) {
      // At least one byte, since the loop stops when everything is fed; the last piece may be
      // shorter than 1024.
      auto piece = ByteView(body).subspan(fed, std::min<std::size_t>(1024, body.size() - fed));
      reader.feed(framedPiece(f, piece));
      fed += piece.size();
      error = outcome([&] { return reader.result(false); }).error;
      // Incomplete is the normal state while the body is still arriving, so it is cleared to keep
      // the loop going. Another error stops it.
      if (error == ParseError::incomplete) error.reset();
    }
    EXPECT_EQ(error, ParseError::tooLarge) << f.name;
    // Zeros shrink about a thousandfold: the limit is met within a few more kilobytes of it.
    EXPECT_LT(fed, 64u * 1024) << f.name;
  }
}

// Streamed decoding reads the optional gzip header fields as they arrive, a byte at a time.
TEST(ApiRelayParse, GzipHeaderFieldsStreamIn) {
  const std::string plain = bigJson();
  const Bytes simple = gzipOf(toBytes(plain));
  // Flags and fields go in after the fixed ten bytes, in their order: extra, name, comment, CRC.
  auto withFields = [&](std::uint8_t flags, const std::string& fields) {
    // gzipOf writes no optional fields, so its header is just the ten fixed bytes and the
    // compressed data starts right after them.
    Bytes out(simple.begin(), simple.begin() + 10);
    // The fourth byte of the header says which optional fields follow.
    out[3] = flags;
    out.insert(out.end(), fields.begin(), fields.end());
    out.insert(out.end(), simple.begin() + 10, simple.end());
    return out;
  };
  // 0x08 is the name alone. 0x1E is 0x02 + 0x04 + 0x08 + 0x10: header CRC, extra, name and
  // comment. Its 11 bytes are a two-byte length of 3, low byte first, then "abc", "n" and "c" with
  // their closing NULs, and two CRC bytes. The explicit lengths keep the NULs inside the strings.
  struct Case {
    const char* what;
    Bytes gzip;
  } cases[] = {
      {"no fields", simple},
      {"a name", withFields(0x08, std::string("reply.json\0", 11))},
      {"extra, name, comment and header CRC", withFields(0x1E, std::string("\x03\0abcn\0c\0\x12\x34", 11))},
      {"empty extra", withFields(0x04, std::string("\0\0", 2))},
  };
  for (const auto& c : cases) {
    // Unpacked in one go first, so a failure further down points at the streaming and not at the
    // data.
    EXPECT_EQ(text(gunzip(c.gzip, maxBody)), plain) << c.what;
    for (const auto& f : framings) {
      if (std::string(f.name) == "length") continue;  // the length would have to be the body's
      ReplyReader reader;
      reader.feed(asBytes(f.head));
      // Feeding single bytes makes the input stop inside every field once, such as between the two
      // bytes of the extra length.
      for (std::size_t i = 0; i < c.gzip.size(); ++i) reader.feed(framedPiece(f, ByteView(c.gzip).subspan(i, 1)));
      // The closing chunk. The until-close framing needs nothing here, because result(true) tells
      // the reader that the stream has ended.
      if (f.chunked) reader.feed(asBytes("0\r\n\r\n"));
      auto got = outcome([&] { return reader.result(true); });
      ASSERT_TRUE(got.response) << c.what << ", " << f.name;
      EXPECT_EQ(text(got.response->body), plain) << c.what << ", " << f.name;
    }
  }
}

// The first byte that makes a reply bad names the failure, however TCP cut the reply into reads:
// every way of feeding it in two reads, and one byte at a time, ends as the whole reply in one.
TEST(ApiRelayParse, FirstBadByteDecidesAtEverySplit) {
  // Small, so that the replies stay short: each one is fed again for every possible cut, which
  // grows with the square of its length.
  constexpr std::size_t limit = 256;
  const std::string zeros = text(gzipOf(Bytes(4 * limit, 0)));  // expands past the limit
  const std::string small = text(gzipOf(toBytes(std::string("{\"ok\":true}"))));
  const std::string badMagic = "\x1f\x8c\x08" + std::string(20, 'x');
  // Keeps the ten header bytes and overwrites the first four of compressed data. The low three
  // bits of 0xff mark a last block of type 3, which DEFLATE reserves, so decoding fails on the
  // first byte.
  std::string badData = small.substr(0, 10) + "\xff\xff\xff\xff" + small.substr(14);
  // The size line is in hex: the 23 bytes of badMagic are announced as "17".
  auto chunk = [](const std::string& data) {
    char size[24];
    auto end = std::to_chars(size, size + sizeof size, data.size(), 16).ptr;
    return std::string(size, end) + "\r\n" + data + "\r\n";
  };
  const std::string gzipChunked = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string gzipUntilClose = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n";
  const std::string plainChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Several rows carry two faults, and the one that comes first in the bytes must win: a bad magic
  // before a chunk of 0xfff, or 4095, bytes is malformed, but an expansion past the limit before
  // the bad line "zz" is too large. Chunks add up, so 200 and 100 bytes pass a limit of 256. Bytes
  // after an announced length, like "tail", are left out of the body.
  struct Case {
    const char* what;
    std::string bytes;
    bool complete;
    std::optional<ParseError> error;
    std::string body;
  } cases[] = {
      {"bad gzip magic, then a chunk past the limit", gzipChunked + chunk(badMagic) + "fff\r\n", false,
       ParseError::malformed},
      {"bad DEFLATE data, then a chunk past the limit", gzipChunked + chunk(badData) + "fff\r\n", false,
       ParseError::malformed},
      {"expansion past the limit, then a bad chunk line", gzipChunked + chunk(zeros) + "zz\r\n", false,
       ParseError::tooLarge},
      {"bad gzip magic, then bytes past the limit until close", gzipUntilClose + badMagic + std::string(2 * limit, 'x'),
       true, ParseError::malformed},
      {"plain bytes past the limit until close", "HTTP/1.1 200 OK\r\n\r\n" + std::string(limit + 1, 'x'), true,
       ParseError::tooLarge},
      {"chunks past the limit together", plainChunked + chunk(std::string(200, 'a')) + chunk(std::string(100, 'b')),
       false, ParseError::tooLarge},
      {"gzip in chunks", gzipChunked + chunk(small.substr(0, 7)) + chunk(small.substr(7)) + "0\r\n\r\n", false, {},
       "{\"ok\":true}"},
      {"gzip by length", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(small.size()) + "\r\n\r\n" + small + "tail",
       false, {}, "{\"ok\":true}"},
  };
  // A failed ASSERT leaves only this lambda, so the remaining cuts are still tried.
  auto check = [](const Case& c, const Outcome& got, const std::string& how) {
    if (c.error) {
      EXPECT_EQ(got.error, c.error) << c.what << how;
    } else {
      ASSERT_TRUE(got.response) << c.what << how;
      EXPECT_EQ(text(got.response->body), c.body) << c.what << how;
    }
  };
  for (const auto& c : cases) {
    const Bytes all = toBytes(c.bytes);
    // Runs up to and including the full size, so the first and last rounds each feed one empty
    // read, which must change nothing.
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
      // A new reader for each cut, because a failure or a finished body stays with the reader that
      // met it.
      ReplyReader reader(limit);
      reader.feed(ByteView(all).first(cut));
      reader.feed(ByteView(all).subspan(cut));
      check(c, outcome([&] { return reader.result(c.complete); }), ", cut at " + std::to_string(cut));
    }
    ReplyReader reader(limit);
    for (std::size_t i = 0; i < all.size(); ++i) reader.feed(ByteView(all).subspan(i, 1));
    check(c, outcome([&] { return reader.result(c.complete); }), ", a byte at a time");
  }
}

TEST(ApiRelayParse, UnboundedHeadsAndChunkLinesAreRefused) {
  // No blank line ever closes this head, and it is 20 bytes longer than maxHead. Without a cap it
  // would count as incomplete for as long as the peer kept sending.
  std::string endless = "HTTP/1.1 200 OK\r\nX: " + std::string(maxHead, 'a');
  EXPECT_EQ(outcome([&] { return parse(asBytes(endless), false); }).error, ParseError::malformed);
  // The same for a chunk line: the size 1 is fine, but the extension after the semicolon runs past
  // maxChunkLine with no line end.
  std::string line = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(maxChunkLine, 'x');
  EXPECT_EQ(outcome([&] { return parse(asBytes(line), false); }).error, ParseError::malformed);
}

// ---- candidates and order ---------------------------------------------------------------------

std::vector<std::string> keys(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.key());
  return out;
}

TEST(ApiRelayCandidates, SeedsOnEveryPortFirstFourHosts) {
  // The empty host and the second "a" are dropped before the hosts are counted, so "d" is the
  // fourth and "e" is left out. A host's ports stay together, in the order of the port list.
  auto list = candidates({}, {"a", "", "a", "b", "c", "d", "e"}, ports, false);
  EXPECT_EQ(keys(list), (std::vector<std::string>{"a:2095", "a:2082", "b:2095", "b:2082", "c:2095", "c:2082",
                                                  "d:2095", "d:2082"}));
  // The key is plain host, colon and port; an IPv6 address gets no brackets.
  EXPECT_EQ(Candidate({"::1", 2095}).key(), "::1:2095");
}

TEST(ApiRelayCandidates, FleetServersOnlyWhenAskedReachableFirst) {
  // Sets just the three fields that these cases vary; the others keep their defaults.
  auto server = [](std::string country, std::string host, std::string reach) {
    FleetServer s;
    s.country = std::move(country);
    s.host = std::move(host);
    s.reach = std::move(reach);
    return s;
  };
  // The server marked may_fail comes first in the fleet but ends up behind those marked ok. The
  // host "seed" is in both the fleet and the seed list and is listed once. The French server is
  // not expected in the result although its reach is ok.
  std::vector<FleetServer> fleet{server("Germany", "de.example", "may_fail"), server("Sweden", "se.example", "ok"),
                                 server("France", "fr.example", "ok"), server("Lithuania", "seed", "ok")};
  EXPECT_EQ(keys(candidates(fleet, {"seed"}, {1}, true)),
            (std::vector<std::string>{"se.example:1", "seed:1", "de.example:1"}));
  // With the flag off, the same fleet adds nothing and the seeds stand alone.
  EXPECT_EQ(keys(candidates(fleet, {"seed"}, {1}, false)), (std::vector<std::string>{"seed:1"}));
}

TEST(ApiRelayOrder, SkipsAndWorkedFirst) {
  // A fixed instant passed in as the present, so the result doesn't depend on the clock.
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
  std::vector<Candidate> list{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}};
  // A skip lasts until its time and no longer: b:1 has a second left and is dropped, while the
  // skip of c:1 ends exactly now, so it is back in its place.
  EXPECT_EQ(keys(order(list, std::nullopt, {{"b:1", now + std::chrono::seconds(1)}, {"c:1", now}}, now)),
            (std::vector<std::string>{"a:1", "c:1", "d:1"}));
  // The candidate that worked before moves to the front, and the others keep their order behind
  // it.
  EXPECT_EQ(keys(order(list, "c:1", {}, now)), (std::vector<std::string>{"c:1", "a:1", "b:1", "d:1"}));
  // A remembered key that is no longer in the list changes nothing and is not added.
  EXPECT_EQ(keys(order(list, "zz:1", {}, now)), (std::vector<std::string>{"a:1", "b:1", "c:1", "d:1"}));
  // A skip outweighs having worked: b:1 is left out, not moved to the front.
  EXPECT_EQ(keys(order(list, "b:1", {{"b:1", now + std::chrono::hours(1)}}, now)),
            (std::vector<std::string>{"a:1", "c:1", "d:1"}));
}

}  // namespace
}  // namespace apiRelayTest
}  // namespace wren
