/*
 * Pins the parts of NostrInbox that can be checked without a relay or the service, largely as
 * tables of inputs and expected results. On the way out these are the allow list, the padding into
 * buckets and the subscription text; on the way back, the choice of the answer among relay
 * messages, the unpadding and the inflating. Refused bytes surface as failures compared by text,
 * whereas a relay message that is not the answer simply gives no content. The day tag case changes
 * the time zone of the whole process and must put it back.
 */
#include "core/nostr/NostrInbox.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <regex>

#include "platform/async/VirtualClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/json/Json.h"
#include "core/nostr/InboxFailure.h"
#include "support/NodeScript.h"
#include "support/TempDir.h"

namespace wren {
namespace nostrInboxTest {
namespace {

using Kind = NostrInbox::Failure::Kind;
using namespace std::chrono_literals;

std::string failureOf(const std::function<void()>& f) { return test::inboxFailureOf(f); }

// Builds a frame whose first four bytes claim a length, highest byte first, with zeros after them.
// The claim is not checked against size, so a frame can lie: 2045 is written as 00 00 07 fd. Size
// must be at least 4.
Bytes frameWithLength(std::size_t size, std::uint32_t length) {
  Bytes frame(size, 0);
  for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return frame;
}

TEST(NostrInbox, PadsIntoTheSmallestBucket) {
  // Four bytes go to the length, so 2044 bytes just fill a 2048 frame and 2045 move up to 4096. In
  // the same way 16380 is the most the largest frame holds.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 2048}, {2044, 2048}, {2045, 4096}, {16380, 16384}};
  for (auto [payload, frame] : cases) {
    const Bytes in(payload, 0xab);
    const Bytes padded = NostrInbox::pad(in);
    EXPECT_EQ(padded.size(), frame) << payload;
    EXPECT_EQ(NostrInbox::unpad(padded), in) << payload;
  }
  // An empty payload has length zero and zero filling, so the whole frame is zeros.
  EXPECT_EQ(NostrInbox::pad({}), Bytes(2048, 0));
  EXPECT_EQ(failureOf([] { NostrInbox::pad(Bytes(16381, 1)); }), "tooLarge");
}

TEST(NostrInbox, RefusesFramesThatAreNotPadding) {
  struct Case {
    Bytes frame;
    std::string expected;
  };
  // The size of the frame is judged first, then the claimed length. 2045 is one more than fits,
  // and 0xffffffff would wrap round to 3 if 4 were added in 32 bits, so it must be refused as
  // well.
  const Case cases[] = {
      {Bytes(2047, 0), "badAnswer: not a bucket size"},
      {Bytes(3000, 0), "badAnswer: not a bucket size"},
      {frameWithLength(2048, 2045), "badAnswer: bad length"},
      {frameWithLength(2048, 0xffffffff), "badAnswer: bad length"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf([&] { NostrInbox::unpad(c.frame); }), c.expected);
  EXPECT_EQ(NostrInbox::unpad(frameWithLength(2048, 2044)).size(), 2044u);
}

TEST(NostrInbox, DayTagChangesAtUtcMidnightWhateverTheLocalZone) {
  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the text getenv returned. Afterwards oldTz serves only to
  // tell whether the variable was set.
  const std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: the local date differs from the UTC date
  ::tzset();

  // Needed to construct the clock; it is never run, since the case only moves and reads the time.
  boost::asio::io_context ctx;
  // 2026-03-14T23:59:59Z
  VirtualClock clock(ctx, Clock::WallTime{std::chrono::seconds{1773532799}});
  const Bytes key = NostrInbox::publicSeed();
  const std::string lastSecond = NostrInbox::tag(key, clock.wallNow());
  // Crosses midnight in UTC, while at UTC+14 both instants fall on the afternoon of 15 March. A
  // tag made from the local date would therefore not change here.
  clock.advance(1s);
  const std::string nextDay = NostrInbox::tag(key, clock.wallNow());
  // Reaches 23:59:00 UTC on the same day, but local midnight passed at 10:00 UTC. A tag made from
  // the local date would differ here.
  clock.advance(23h + 59min);
  const std::string laterThatDay = NostrInbox::tag(key, clock.wallNow());

  EXPECT_NE(lastSecond, nextDay);
  EXPECT_EQ(nextDay, laterThatDay);
  EXPECT_TRUE(std::regex_match(nextDay, std::regex("[0-9a-f]{20}")));
  // The tag is an HMAC over the label and the UTC date.
  const auto mac = digest::hmacSha256(key, asBytes(Deployment::compiled().inboxTagLabel + "2026-03-15"));
  // The first 10 bytes of the HMAC give the 20 hex digits.
  EXPECT_EQ(nextDay, hex::encode(ByteView(mac.data(), 10)));
  EXPECT_NE(NostrInbox::tag(Bytes(32, 1), clock.wallNow()), nextDay);

  // An unset variable and an empty one are different states, so each is restored in its own way;
  // tzset then makes the C library read the zone again.
  if (oldTz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(NostrInbox, SubscriptionIsWrittenByteForByte) {
  // Compared as text and not as parsed JSON, so the order of members and the absence of spaces are
  // fixed too.
  EXPECT_EQ(NostrInbox::subscribe("a123456", "0123456789abcdef0123"),
            R"(["REQ","a123456",{"kinds":[9282],"#x":["0123456789abcdef0123"]}])");
  // Texts that need escaping stay inside their strings.
  EXPECT_EQ(NostrInbox::subscribe("a\"b", "c\\d"), R"(["REQ","a\"b",{"kinds":[9282],"#x":["c\\d"]}])");
}

TEST(NostrInbox, RecognisesTheAnswerEvent) {
  const std::string tag = "0123456789abcdef0123";
  // Splices the body in without escaping, so it must already be JSON.
  auto event = [](std::string sub, std::string body) { return R"(["EVENT",")" + sub + R"(",)" + body + "]"; };
  const std::string good = R"({"kind":9282,"content":"abc","tags":[["x","0123456789abcdef0123"]]})";
  struct Case {
    const char* what;
    std::string message;
    std::optional<std::string> content;
  };
  // The matching x tag may stand anywhere and carry further elements. A kind of 9282.0 is refused
  // although it is numerically equal, and one number among the tags spoils the event even beside a
  // matching tag. Broken JSON gives no content instead of throwing.
  const Case cases[] = {
      {"the answer", event("a1", good), "abc"},
      {"matching tag not first",
       event("a1", R"({"kind":9282,"content":"abc","tags":[["p"],["x","other"],["x","0123456789abcdef0123","r"]]})"),
       "abc"},
      {"another subscription", event("a2", good), std::nullopt},
      {"request kind", event("a1", R"({"kind":9281,"content":"abc","tags":[["x","0123456789abcdef0123"]]})"),
       std::nullopt},
      {"kind as a float", event("a1", R"({"kind":9282.0,"content":"abc","tags":[["x","0123456789abcdef0123"]]})"),
       std::nullopt},
      {"empty content", event("a1", R"({"kind":9282,"content":"","tags":[["x","0123456789abcdef0123"]]})"),
       std::nullopt},
      {"200000 characters",
       event("a1", R"({"kind":9282,"content":")" + std::string(200000, 'A') +
                       R"(","tags":[["x","0123456789abcdef0123"]]})"),
       std::nullopt},
      {"other x tag", event("a1", R"({"kind":9282,"content":"abc","tags":[["x","ffff"]]})"), std::nullopt},
      {"number in tags",
       event("a1", R"({"kind":9282,"content":"abc","tags":[["x","0123456789abcdef0123"],["n",5]]})"), std::nullopt},
      {"end of stored events", R"(["EOSE","a1"])", std::nullopt},
      {"not JSON", "[\"EVENT\",", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NostrInbox::answerContent(c.message, "a1", tag), c.content) << c.what;
  // The longest content accepted, one character below the refused 200000.
  const std::string longest = std::string(199999, 'A');
  EXPECT_EQ(NostrInbox::answerContent(
                event("a1", R"({"kind":9282,"content":")" + longest + R"(","tags":[["x","0123456789abcdef0123"]]})"),
                "a1", tag),
            longest);
}

// Makes a zlib stream in base64, with optional damage. The stream is a two-byte header, the
// deflate data and a four-byte checksum, so flipping the last byte hurts the checksum alone. A
// firstByte of 0 leaves the header as it is.
std::string zlibBase64(const Bytes& data, bool breakChecksum = false, std::uint8_t firstByte = 0) {
  // An upper bound for the buffer; compress2 then stores the real length in len, and the rest is
  // cut off.
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  Bytes out(len);
  EXPECT_EQ(compress2(out.data(), &len, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  out.resize(len);
  if (breakChecksum) out.back() ^= 0xff;
  if (firstByte) out[0] = firstByte;
  return base64::encode(out);
}

TEST(NostrInbox, InflatesWithinItsLimit) {
  const Bytes body = toBytes(R"({"servers":[1,2,3]})");
  EXPECT_EQ(NostrInbox::inflate(zlibBase64(body)), body);
  EXPECT_EQ(NostrInbox::inflate(zlibBase64(body, true)), body) << "the checksum is not read";
  // Exactly 1 MiB, the most the default limit lets through; one byte more is refused below.
  EXPECT_EQ(NostrInbox::inflate(zlibBase64(Bytes(1048576, 'a'))).size(), 1048576u);

  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // "bad zlib" covers the wrapping: text that is not base64, six bytes that header and checksum
  // use up, or 0x79, whose low four bits name method 9 where deflate is 8. "bad compressed answer"
  // covers the stream itself: too long, cut to 12 bytes, or opening with a reserved block type.
  const Case cases[] = {
      {"not base64", "%%%%", "badAnswer: bad zlib"},
      {"six bytes", base64::encode(Bytes{0x78, 0x9c, 3, 0, 0, 0}), "badAnswer: bad zlib"},
      {"not deflate", zlibBase64(body, false, 0x79), "badAnswer: bad zlib"},
      {"one byte over 1 MiB", zlibBase64(Bytes(1048577, 'a')), "badAnswer: bad compressed answer"},
      {"cut short", zlibBase64(Bytes(5000, 'a')).substr(0, 16), "badAnswer: bad compressed answer"},
      {"not a deflate stream", base64::encode(Bytes{0x78, 0x9c, 0xff, 0xff, 0xff, 0, 0, 0, 0}),
       "badAnswer: bad compressed answer"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf([&] { NostrInbox::inflate(c.text); }), c.expected) << c.what;
  // A caller's smaller cap holds too: 64 MiB of zeros compress to about 64 KiB and are refused
  // after the first bytes past the cap, not inflated whole.
  EXPECT_EQ(failureOf([&] { NostrInbox::inflate(zlibBase64(Bytes(64u << 20, 0)), 16384); }),
            "badAnswer: bad compressed answer");
}

TEST(NostrInbox, AllowsOnlyItsRequests) {
  // The method is matched without regard to case and the query is ignored, but a trailing slash
  // makes another path. Method and path count as a pair: PUT is refused on a path that POST may
  // use.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"post", "/v1/devices?x=1", true},      {"POST", "/v1/devices", true},
      {"GET", "/v1/fleet", true},             {"PUT", "/v1/devices", false},
      {"POST", "/v1/devices/", false},        {"GET", "/v1/account", false},
      {"POST", "/v1/sessions/refresh", true}, {"GET", "/v1/edges?cc=de", true},
  };
  for (auto [method, path, allowed] : cases) EXPECT_EQ(NostrInbox::allowedFor(method, path), allowed) << method << path;
}

}  // namespace
}  // namespace nostrInboxTest
}  // namespace wren
