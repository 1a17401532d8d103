// The edge road's pure pieces: frames against the examples of RFC 6455 byte for byte, the upgrade
// text and reply, the framer's reactions, the host rule, order and failure kinds.
#include "core/roads/EdgeTunnel.h"
#include "core/roads/EdgeWebSocketFramer.h"

#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <set>

namespace wren {
namespace edgeTunnelTest {
namespace {

using EdgeTunnel::Frame;
using Kind = Frame::Kind;

// The decode result is dereferenced directly, so each literal passed here has to be well-formed
// hex.
Bytes hexBytes(std::string_view h) { return *hex::decode(h); }
Frame data(std::string_view s) { return Frame{Kind::data, toBytes(s)}; }

// On the wire the mask follows the length bytes, and payload byte i is XORed with mask byte i % 4:
// 'H' 0x48 ^ 0x37 gives the 0x7f that starts the masked payload in the expected bytes.
constexpr std::array<std::uint8_t, 4> rfcMask{0x37, 0xfa, 0x21, 0x3d};

TEST(EdgeFrames, Rfc6455ExamplesByteForByte) {
  // Section 5.7 of RFC 6455.
  EXPECT_EQ(EdgeTunnel::frame(1, asBytes("Hello"), rfcMask), hexBytes("818537fa213d7f9f4d5158"));
  // Opcode 10 is a pong, so the first byte is 0x80 | 0x0a = 0x8a. The second, 0x85, is the mask
  // bit plus length 5; mask and payload match the text frame above.
  EXPECT_EQ(EdgeTunnel::frame(10, asBytes("Hello"), rfcMask), hexBytes("8a8537fa213d7f9f4d5158"));

  struct Case {
    const char* what;
    std::string wire;
    // Fragments are not joined: 01 03 "Hel" and 80 02 "lo" come out as two data frames. A pong
    // comes out as Kind::other with an empty payload, though five bytes arrived, so a test that
    // needs a pong's payload has to read the raw bytes.
    std::vector<Frame> frames;
  } cases[] = {
      {"unmasked text", "810548656c6c6f", {data("Hello")}},
      {"masked text", "818537fa213d7f9f4d5158", {data("Hello")}},
      {"fragmented", "010348656c" "80026c6f", {data("Hel"), data("lo")}},
      {"unmasked ping", "890548656c6c6f", {Frame{Kind::ping, toBytes("Hello")}}},
      {"masked pong", "8a8537fa213d7f9f4d5158", {Frame{Kind::other, {}}}},
  };
  for (const auto& c : cases) {
    auto wire = hexBytes(c.wire);
    auto parsed = EdgeTunnel::parseFrames(wire);
    EXPECT_EQ(parsed.frames, c.frames) << c.what;
    EXPECT_EQ(parsed.consumed, wire.size()) << c.what;
  }
  // A second byte of 7e announces a 16-bit length, here 0x0100 = 256 after a 4-byte header. 7f
  // announces a 64-bit one, here 0x10000 = 65536 after a 10-byte header.
  Bytes big256 = hexBytes("827e0100");
  big256.resize(4 + 256, 0x5a);
  Bytes big64k = hexBytes("827f0000000000010000");
  big64k.resize(10 + 65536, 0xa5);
  for (const auto* wire : {&big256, &big64k}) {
    auto parsed = EdgeTunnel::parseFrames(*wire);
    ASSERT_EQ(parsed.frames.size(), 1u);
    EXPECT_EQ(parsed.frames[0].payload.size(), wire->size() - ((*wire)[1] == 0x7e ? 4 : 10));
  }

  // The sample key and its answer come from the handshake in RFC 6455: the key with the protocol's
  // fixed GUID appended, hashed with SHA-1 and written as base64.
  EXPECT_EQ(EdgeTunnel::accept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(EdgeFrames, LengthFormsAndMasks) {
  // The sizes sit on both sides of each change of length form. The mask bit 0x80 is added to the
  // first length byte, so 125 becomes fd, 126 becomes fe with two length bytes, and 65536 becomes
  // ff with eight.
  struct Case {
    std::size_t n;
    std::string header;  // after the first byte, before the mask
  } cases[] = {{0, "80"}, {125, "fd"}, {126, "fe007e"}, {65535, "feffff"}, {65536, "ff0000000000010000"}};
  for (const auto& c : cases) {
    Bytes payload(c.n, 0x41);
    auto f = EdgeTunnel::frame(2, payload, std::array<std::uint8_t, 4>{0, 0, 0, 0});
    auto header = hexBytes(c.header);
    // First byte, length bytes, four mask bytes, payload: for 126 that is 1 + 3 + 4 + 126 = 134.
    // The mask takes its four bytes even when it is all zeros.
    ASSERT_EQ(f.size(), 1 + header.size() + 4 + c.n) << c.n;
    EXPECT_EQ(f[0], 0x82);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), f.begin() + 1)) << c.n;
    // A zero mask leaves the payload as it is.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), f.end() - static_cast<std::ptrdiff_t>(c.n))) << c.n;
  }
  // An empty payload still gets a mask, so the frame is 2 header bytes and 4 mask bytes.
  auto close = EdgeTunnel::frame(8, {});
  ASSERT_EQ(close.size(), 6u);
  EXPECT_EQ(close[0], 0x88);
  EXPECT_EQ(close[1], 0x80);
  // Masks come fresh from the system's source.
  EXPECT_NE(EdgeTunnel::frame(2, asBytes("same")), EdgeTunnel::frame(2, asBytes("same")));
}

TEST(EdgeFrames, PartialFramesWaitOversizedOnesFailEarly) {
  // One byte does not even hold the length. Consuming nothing tells the caller to keep the byte
  // and try again with more input.
  auto one = EdgeTunnel::parseFrames(hexBytes("81"));
  EXPECT_TRUE(one.frames.empty());
  EXPECT_EQ(one.consumed, 0u);

  // The first frame takes 2 + 5 = 7 bytes. The second announces five bytes but carries three, so
  // parsing stops at 7 and leaves the start of the second frame unconsumed.
  auto wire = hexBytes("810548656c6c6f" "8205414243");
  auto partial = EdgeTunnel::parseFrames(ByteView(wire).first(7 + 5));
  EXPECT_EQ(partial.frames, std::vector<Frame>{data("Hello")});
  EXPECT_EQ(partial.consumed, 7u);
  // The cuts fall after the second frame's first byte, after its whole header and after one
  // payload byte; none of them may move the consumed count past the first frame.
  for (std::size_t cut : {8u, 9u, 10u}) {
    EXPECT_EQ(EdgeTunnel::parseFrames(ByteView(wire).first(cut)).consumed, 7u) << cut;
  }

  Bytes limit = hexBytes("827f0000000000100000");  // exactly 1048576
  EXPECT_TRUE(EdgeTunnel::parseFrames(limit).frames.empty());
  // With the header alone the parser waits, because a length equal to the limit is allowed; once
  // the payload is there the frame comes out whole.
  limit.resize(10 + EdgeTunnel::maxFramePayload, 1);
  EXPECT_EQ(EdgeTunnel::parseFrames(limit).frames.size(), 1u);
  // Only the ten header bytes are given, so the failure has to come from the announced length,
  // before payload is gathered. The first is one above the limit; the second sets all the length
  // bits, where adding the header size in 64 bits would wrap.
  for (const char* header : {"827f0000000000100001", "827fffffffffffffffff"}) {
    EXPECT_THROW(EdgeTunnel::parseFrames(hexBytes(header)), EdgeTunnel::FrameFailure) << header;
  }
}

TEST(EdgeUpgrade, RequestTextAndReplyHead) {
  EXPECT_EQ(asString(EdgeTunnel::upgradeRequest("e.apps-a.test", "KEY==")),
            "GET /v1/sync HTTP/1.1\r\nHost: e.apps-a.test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: KEY==\r\nSec-WebSocket-Version: 13\r\nUser-Agent: RuvoROZ\r\n\r\n");
  test::SeededRandom random(7);
  auto key = EdgeTunnel::newKey(random);
  // Sixteen bytes make six base64 groups of four characters, the last one padded, hence 24.
  EXPECT_EQ(key.size(), 24u);
  EXPECT_EQ(base64::decode(key)->size(), 16u);

  // These lie on both sides of the ticket's length limit: 199 characters are kept, 200 are dropped
  // while the status is still reported.
  std::string t199(199, 'x'), t200(200, 'x');
  using U = EdgeTunnel::Upgrade;
  // Header names match in any case and values lose the blanks around them, a no-break space
  // included. A ticket with a space inside is dropped, a line without a colon is skipped, and
  // headers after a blank line are still read. When a header repeats, the last one counts, even if
  // it is empty.
  struct Case {
    std::string head;
    // No value means the status could not be read: it is absent, not a number, or has other
    // characters in it, as in 10x1. An unwelcome status such as 403 or 200 still parses; judging
    // it is left to the framer.
    std::optional<U> expected;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nSEC-WEBSOCKET-ACCEPT: AbC=\r\nX-Edge-TICKET:  Tk-1 \r\n", U{101, "AbC=", "Tk-1"}},
      {"HTTP/1.1  403\r\nx-edge-ticket: " + t199, U{403, {}, t199}},
      {"HTTP/1.1 429 Busy\r\nX-Edge-Ticket: " + t200, U{429, {}, {}}},
      {"HTTP/1.1 101 OK\r\nX-Edge-Ticket: two words\r\nnocolon\r\n\r\nSec-WebSocket-Accept:\t\u00a0v\r\n",
       U{101, "v", {}}},
      {"HTTP/1.1 200 OK\r\nX-Edge-Ticket: a\r\nX-Edge-Ticket: \r\n", U{200, {}, ""}},
      {"HTTP/1.1", std::nullopt},
      {"HTTP/1.1 OK 101", std::nullopt},
      {"", std::nullopt},
      {"HTTP/1.1 10x1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EdgeTunnel::parseUpgrade(c.head), c.expected) << c.head;
  }
}

// Members are initialised in the order they are declared, so the box and the random source have to
// stand before the framer built from them, and the request has to come last because it calls
// start().
struct FramerRun {
  std::shared_ptr<EdgeTunnel::Box> box = std::make_shared<EdgeTunnel::Box>();
  // The fixed seed gives each run the same key and masks, which is what lets the masked output of
  // separate runs be compared byte for byte.
  test::SeededRandom random{42};
  EdgeWebSocketFramer framer{{"e.apps-a.test", box}, random};
  std::string request = asString(framer.start());

  // The right accept value is worked out from this run's own key, so a reply belongs to the framer
  // that is to read it. The extra bytes follow the blank line directly, as if the edge had sent
  // frames together with its reply.
  std::string reply(int status, bool rightAccept = true, std::string extra = {}) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " X\r\nX-Edge-Ticket: tk\r\n";
    text += "Sec-WebSocket-Accept: " + (rightAccept ? EdgeTunnel::accept(framer.key()) : std::string("bad=")) + "\r\n";
    return text + "\r\n" + extra;
  }
};

TEST(EdgeFramer, ReplyWithPingInOneReadBecomesReadyAndAnswers) {
  FramerRun r;
  EXPECT_NE(r.request.find("Sec-WebSocket-Key: " + r.framer.key() + "\r\n"), std::string::npos);
  // In order: a ping with "Hello", binary "abc", an empty binary frame, a close, an empty pong,
  // and the header of a two-byte text frame whose payload has not come yet.
  std::string frames = asString(hexBytes("890548656c6c6f" "8203616263" "8200" "8800" "8a00" "8102"));
  auto head = r.reply(101, true, frames);
  // The reply in two reads, the second holding the end of the head and the frames.
  auto first = r.framer.handleInput(asBytes(std::string_view(head).substr(0, 20)));
  EXPECT_FALSE(first.ready);
  auto a = r.framer.handleInput(asBytes(std::string_view(head).substr(20)));
  EXPECT_TRUE(a.ready);
  EXPECT_FALSE(a.failed);
  EXPECT_EQ(asString(a.up), "abc");
  // The pong and the close are the whole output: the data frames, the empty one included, and the
  // incoming pong get no answer.
  auto down = EdgeTunnel::parseFrames(a.down);
  EXPECT_EQ(down.consumed, a.down.size());
  ASSERT_EQ(down.frames.size(), 2u);
  ASSERT_EQ(a.down[0], 0x8a);  // the pong first, masked, echoing the ping's payload
  ASSERT_EQ(a.down[1], 0x85);
  std::string echoed;
  // parseFrames drops a pong's payload, so it is unmasked by hand: the mask is at bytes 2 to 5 and
  // the payload starts at 6.
  for (std::size_t i = 0; i < 5; ++i) echoed += static_cast<char>(a.down[6 + i] ^ a.down[2 + i % 4]);
  EXPECT_EQ(echoed, "Hello");
  EXPECT_EQ(down.frames[1].kind, Kind::close);
  EXPECT_EQ(r.framer.buffered(), 2u);  // the incomplete text frame waits
  EXPECT_EQ(r.box->readStatus(), 101);
  EXPECT_EQ(r.box->readTicket(), "tk");
  // These two bytes complete the waiting 81 02 header. Data after the peer's close frame is still
  // passed up.
  EXPECT_EQ(asString(r.framer.handleInput(asBytes("hi")).up), "hi");
}

// However the edge cuts its reply into reads, down to a byte each, the framer ends where one read
// of it all ends: ready once, the same bytes up and down, the same box. An oversized head still
// fails at the same byte.
TEST(EdgeFramer, ReplyCutIntoReadsOfAnySizeActsAsInOneRead) {
  const std::string frames = asString(hexBytes("890548656c6c6f" "8203616263" "8200" "8800" "8a00" "8102"));
  struct Outcome {
    // A count rather than a flag, so that a framer reporting ready twice would show.
    int readies = 0;
    std::string up, down;
    std::optional<std::errc> failed;
    std::size_t failedAt = 0;
  };
  auto feed = [](FramerRun& r, const std::string& wire, std::size_t cut) {
    Outcome o;
    // Feeding stops at the first failure, so failedAt is the number of bytes given up to and
    // including the read that failed. With a cut of 1 that is the exact byte.
    for (std::size_t at = 0; at < wire.size() && !o.failed; at += cut) {
      auto a = r.framer.handleInput(asBytes(std::string_view(wire).substr(at, cut)));
      o.readies += a.ready;
      o.up += asString(a.up);
      o.down += asString(a.down);
      o.failed = a.failed;
      o.failedAt = std::min(at + cut, wire.size());
    }
    return o;
  };
  // This run takes the whole wire in one read and sets the result the cut runs are held to.
  FramerRun whole;
  const std::string wire = whole.reply(101, true, frames);
  const Outcome expected = feed(whole, wire, wire.size());
  ASSERT_EQ(expected.readies, 1);
  ASSERT_EQ(expected.up, "abc");
  // The small cuts split the line ends, the blank line and the frame headers. The head is 89 bytes
  // and the frames 20, so a cut of 64 leaves 45 bytes for the second read: 25 of head and all the
  // frames.
  for (std::size_t cut : {1u, 2u, 3u, 4u, 5u, 7u, 64u}) {
    FramerRun r;
    const Outcome got = feed(r, r.reply(101, true, frames), cut);
    EXPECT_EQ(got.readies, 1) << cut;
    EXPECT_EQ(got.failed, std::nullopt) << cut;
    EXPECT_EQ(got.up, expected.up) << cut;
    EXPECT_EQ(got.down, expected.down) << cut;
    EXPECT_EQ(r.framer.buffered(), whole.framer.buffered()) << cut;
    EXPECT_EQ(r.box->readStatus(), 101) << cut;
    EXPECT_EQ(r.box->readTicket(), "tk") << cut;
  }
  FramerRun big;
  // There is no blank line here, so the head never ends and only the size limit can stop it.
  const std::string unended = "HTTP/1.1 101 X\r\n" + std::string(EdgeWebSocketFramer::maxHead, 'p');
  const Outcome capped = feed(big, unended, 1);
  EXPECT_EQ(capped.failed, std::errc::protocol_error);
  // A head of exactly maxHead bytes is still waited on; the next byte fails it.
  EXPECT_EQ(capped.failedAt, EdgeWebSocketFramer::maxHead + 1);
}

TEST(EdgeFramer, RefusalsFailWithTheirErrorAndFillTheBox) {
  struct Case {
    int status;
    bool rightAccept;
    // Only 429 has an error of its own. A 101 with the wrong accept value is refused like a 403,
    // so the status alone does not make the tunnel ready.
    std::errc error;
  } cases[] = {{403, true, std::errc::connection_refused},
               {429, true, std::errc::device_or_resource_busy},
               {101, false, std::errc::connection_refused},
               {200, true, std::errc::connection_refused}};
  for (const auto& c : cases) {
    FramerRun r;
    auto a = r.framer.handleInput(asBytes(r.reply(c.status, c.rightAccept)));
    EXPECT_FALSE(a.ready) << c.status;
    EXPECT_EQ(a.failed, c.error) << c.status;
    // Status and ticket are stored even when the reply is refused, so a caller can read them from
    // the box after the failure.
    EXPECT_EQ(r.box->readStatus(), c.status);
    EXPECT_EQ(r.box->readTicket(), "tk");
    EXPECT_TRUE(r.framer.handleInput(asBytes("more")).up.empty());
  }
}

TEST(EdgeFramer, OversizedHeadOrFrameFailsAndLeavesTheBox) {
  FramerRun head;
  // This fills the limit exactly without ending the head, which is no failure yet; the single byte
  // after it is.
  std::string filler(EdgeWebSocketFramer::maxHead, 'a');
  EXPECT_FALSE(head.framer.handleInput(asBytes(filler)).failed);
  EXPECT_EQ(head.framer.handleInput(asBytes("b")).failed, std::errc::protocol_error);
  EXPECT_FALSE(head.box->readStatus());

  FramerRun garbled;
  EXPECT_EQ(garbled.framer.handleInput(asBytes("garbage\r\n\r\n")).failed, std::errc::protocol_error);

  FramerRun frame;
  // The good reply and the oversized frame arrive in one read, so one result carries both ready
  // and an error. A caller that looks at ready alone would miss the failure.
  auto a = frame.framer.handleInput(asBytes(frame.reply(101, true, asString(hexBytes("827f0000000000100001")))));
  EXPECT_TRUE(a.ready);
  EXPECT_EQ(a.failed, std::errc::message_size);
}

TEST(EdgeFramer, OutputIsCutIntoMaskedBinaryFrames) {
  FramerRun r;
  Bytes input(40000);
  // 7 shares no factor with 256, so the pattern runs through all byte values before it repeats,
  // and a lost or shifted byte shows in the joined result.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7);
  // No reply has been read at this point; the framer wraps output without waiting to be ready.
  auto wire = r.framer.handleOutput(input);
  auto parsed = EdgeTunnel::parseFrames(wire);
  EXPECT_EQ(parsed.consumed, wire.size());
  std::vector<std::size_t> sizes;
  Bytes joined;
  for (const auto& f : parsed.frames) {
    sizes.push_back(f.payload.size());
    joined.insert(joined.end(), f.payload.begin(), f.payload.end());
  }
  // 40000 = 16384 + 16384 + 7232: full pieces first, then the rest.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{16384, 16384, 7232}));
  EXPECT_EQ(joined, input);
  EXPECT_EQ(wire[0], 0x82);
  EXPECT_EQ(wire[1] & 0x80, 0x80);
}

TEST(EdgeHosts, PatternAndRule) {
  const std::vector<std::string> suffixes{".apps-a.test", ".apps-b.test", ".containers-c.test", ".workers-d.test"};
  std::string longLabel(63, 'a');
  // A host is allowed when it fits the pattern and has at least one label before a listed suffix.
  // So "apps-a.test" fits the pattern but is not allowed. A label may have 63 characters but not
  // 64, and upper case is refused rather than folded.
  struct Case {
    std::string host;
    bool pattern;
    bool allowed;
  } cases[] = {
      {"x.apps-a.test", true, true},
      {"my-app.eu.containers-c.test", true, true},
      {"a1.workers-d.test", true, true},
      {longLabel + ".apps-b.test", true, true},
      {longLabel + "a.apps-b.test", false, false},
      {"X.apps-a.test", false, false},
      {".apps-a.test", false, false},
      {"apps-a.test", true, false},
      {"a..apps-a.test", false, false},
      {"-a.apps-a.test", false, false},
      {"a-.apps-a.test", false, false},
      {"a_b.apps-a.test", false, false},
      {"single", false, false},
      {"x.other.test", true, false},
      {"x.apps-a.test.", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EdgeTunnel::matchesHostPattern(c.host), c.pattern) << c.host;
    EXPECT_EQ(EdgeTunnel::allowed(c.host, suffixes), c.allowed) << c.host;
  }
  // Three labels of 60 with their dots make 183 and the suffix adds 12, so the length is 195 + k:
  // 253 for k = 58, the longest allowed, and 254 for k = 59.
  auto ofLength = [](std::size_t k) {
    return std::string(60, 'a') + "." + std::string(60, 'b') + "." + std::string(60, 'c') + "." +
           std::string(k, 'd') + ".apps-a.test";
  };
  ASSERT_EQ(ofLength(59).size(), 254u);
  EXPECT_FALSE(EdgeTunnel::allowed(ofLength(59), suffixes));
  EXPECT_TRUE(EdgeTunnel::allowed(ofLength(58), suffixes));
  // Hostile lengths stay linear: a megabyte of label characters is refused in one pass.
  EXPECT_FALSE(EdgeTunnel::matchesHostPattern(std::string(1 << 20, 'a') + "!"));
  EXPECT_FALSE(EdgeTunnel::matchesHostPattern(std::string(1 << 20, 'a')));
  for (const auto& builtIn : EdgeTunnel::builtIn()) EXPECT_TRUE(EdgeTunnel::allowed(builtIn)) << builtIn;
  EXPECT_EQ(EdgeTunnel::suffixes().size(), 4u);
}

TEST(EdgeHosts, OrderPutsTheRememberedHostFirst) {
  const std::vector<std::string> hosts{"a", "b", "c"};
  // Gathering results over 64 seeds shows that the places after the remembered host are drawn at
  // random and that none of the other hosts is left out.
  std::set<std::string> seconds;
  std::set<std::vector<std::string>> pairs;
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    test::SeededRandom random(seed);
    auto o = EdgeTunnel::order(hosts, std::string("b"), 2, random);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0], "b");
    seconds.insert(o[1]);
    pairs.insert(EdgeTunnel::order(hosts, std::nullopt, 2, random));
  }
  EXPECT_EQ(seconds, (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(pairs.size(), 6u);  // every ordered pair of the three turns up
  test::SeededRandom random(3);
  // The count limits the remembered host too: zero gives an empty list.
  EXPECT_TRUE(EdgeTunnel::order(hosts, std::string("b"), 0, random).empty());
  // Asking for more than there are returns them all, duplicates included. With a count of 2 both
  // copies of the remembered host come before "a".
  EXPECT_EQ(EdgeTunnel::order({"b", "a", "b"}, std::string("b"), 5, random).size(), 3u);
  EXPECT_EQ(EdgeTunnel::order({"b", "a", "b"}, std::string("b"), 2, random), (std::vector<std::string>{"b", "b"}));
}

TEST(EdgeHosts, NetKeyNamesTheCurrentNetwork) {
  auto key = EdgeTunnel::netKey();
  EXPECT_TRUE(key == "wifi" || key == "cell" || key == "wired" || key == "other") << key;
  EXPECT_EQ(EdgeTunnel::netKey(), key);  // nothing changed between the two readings
}

TEST(EdgeHosts, FailureKinds) {
  using F = EdgeTunnel::Failure;
  // Exceptions of any type must map to a kind, even a thrown int that is no std::exception. What
  // has no kind of its own, such as a closed connection, counts as "refused", and both TLS
  // failures share "tls".
  struct Case {
    std::exception_ptr error;
    std::string_view kind;
  } cases[] = {
      {std::make_exception_ptr(F::refused(403)), "http_other"},
      {std::make_exception_ptr(F(F::Kind::busy)), "http_429"},
      {std::make_exception_ptr(F(F::Kind::timedOut)), "timeout"},
      {std::make_exception_ptr(F(F::Kind::handshake)), "tls"},
      {std::make_exception_ptr(F(F::Kind::untrusted)), "tls"},
      {std::make_exception_ptr(F::connect("anything")), "refused"},
      {std::make_exception_ptr(F(F::Kind::closed)), "refused"},
      {std::make_exception_ptr(std::runtime_error("other")), "refused"},
      {std::make_exception_ptr(42), "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(EdgeTunnel::kind(c.error), c.kind);
}

}  // namespace
}  // namespace edgeTunnelTest
}  // namespace wren
