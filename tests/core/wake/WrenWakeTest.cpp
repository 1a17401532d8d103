/*
 * Checks the wake exchange from its parts up to a full run against a separate server process. The
 * first tests feed fixed times and bytes to the ticket parser, the signed message, the daily
 * marker, the sealed packet and its reply, so that layouts can be compared byte by byte. The
 * server tests then start a Python process on loopback, learn its port from a file, run wakeAll on
 * an io_context and compare the lines the server wrote with the number of signatures made. There
 * start must succeed before plan is called, because the hops need the port.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tunnel/PlanFixtures.h"
#include "core/wake/WrenWake.h"
#include "platform/async/SystemClock.h"
#include "platform/crypto/ChaChaPoly.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/P256SigningKey.h"
#include "platform/crypto/X25519PrivateKey.h"
#include "platform/random/OpenSslRandom.h"
#include "support/LocalPeers.h"
#include "support/SeededRandom.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"
#include "support/RealTime.h"

namespace wren {
namespace wrenWakeTest {
namespace {

using namespace std::chrono_literals;
using WrenWake::Time;

// Test values for the two labels the service shares; the independent server is given the same.
const WrenWake::Labels labels{"test-wake-lb", "test-day-label"};

Time unixTime(std::int64_t s) {
  return Time(std::chrono::seconds(s));
}

// A ticket: version, 4 uninterpreted bytes, expiry, 8 more, the node name, wgPub, `extra` bytes and
// the 64-byte trailer.
Bytes ticketBytes(std::uint8_t version, std::uint32_t expiry, const std::string& node, std::size_t extra,
                  std::size_t declaredNode = SIZE_MAX) {
  // The fixed part takes 1 + 4 + 4 + 8 + 1 = 18 bytes, so the node name starts at offset 18 with
  // its length in the byte before. With an empty node and no extra bytes the ticket is 18 + 32 +
  // 64 = 114 bytes long.
  Bytes b = {version, 9, 9, 9, 9};
  auto le = WrenWake::le32(expiry);
  b.insert(b.end(), le.begin(), le.end());
  b.insert(b.end(), 8, 7);
  // declaredNode lets a test write a false length; SIZE_MAX stands for the real one. The length is
  // a single byte, so a larger value would be cut.
  b.push_back(static_cast<std::uint8_t>(declaredNode == SIZE_MAX ? node.size() : declaredNode));
  b.insert(b.end(), node.begin(), node.end());
  // The bytes run from 0xa0 to 0xbf, all different, so a key read from a shifted offset would not
  // compare equal.
  for (int i = 0; i < 32; ++i) b.push_back(static_cast<std::uint8_t>(0xa0 + i));
  b.insert(b.end(), extra, 0x55);
  b.insert(b.end(), 64, 0xee);
  return b;
}

// A ticket that parses: the default node and extra bytes make 114 + 5 + 3 = 122 bytes.
std::string ticketText(std::uint32_t expiry, const std::string& node = "fra-1", std::size_t extra = 3) {
  return base64::encode(ticketBytes(1, expiry, node, extra));
}

TEST(WrenWakeTest, TicketParsingTable) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  Bytes size114 = ticketBytes(1, 5, "", 0);  // 114 bytes, N = 0
  Bytes size113 = size114;
  size113.pop_back();
  Bytes size81(81, 1);
  Bytes nonAscii = ticketBytes(1, 5, "fr\x80", 0);
  // The length byte says 40, and with the 32-byte key and the trailer that needs 136 bytes. Only 3
  // + 32 + 64 = 99 follow.
  Bytes longNode = ticketBytes(1, 5, "abc", 0, 40);  // N larger than what follows
  const Case cases[] = {
      {"114 bytes with an empty node", base64::encode(size114), true},
      {"113 bytes: one short", base64::encode(size113), false},
      {"81 bytes", base64::encode(size81), false},
      {"version 2", base64::encode(ticketBytes(2, 5, "fra", 0)), false},
      {"node not ASCII", base64::encode(nonAscii), false},
      {"node longer than the body", base64::encode(longNode), false},
      {"white space", " " + base64::encode(size114), false},
      {"not base64", "!!!!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrenWake::parseTicket(c.text).has_value(), c.parses);
  }
  auto t = WrenWake::parseTicket(base64::encode(size114));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->node, "");
  // With an empty node the key sits directly after the 18 fixed bytes, at 18 to 49.
  EXPECT_EQ(t->wgPub, Bytes(size114.begin() + 18, size114.begin() + 50));
  EXPECT_EQ(t->raw, size114);

  // The expiry is unsigned: 0x80000000 is 2^31 seconds after 1970, not before it.
  auto far = WrenWake::parseTicket(ticketText(0x80000000u));
  ASSERT_TRUE(far);
  EXPECT_EQ(far->expires, unixTime(2'147'483'648));
  EXPECT_EQ(far->node, "fra-1");
  // A ticket needs more than 60 seconds left: at exactly 60 it is refused, at 61 it is accepted.
  EXPECT_FALSE(far->usable(unixTime(2'147'483'648 - 60)));
  EXPECT_TRUE(far->usable(unixTime(2'147'483'648 - 61)));
}

TEST(WrenWakeTest, ChipMessageAndMarker) {
  auto t = *WrenWake::parseTicket(ticketText(2'000'000'000));
  const Bytes nonce(16, 0xab);
  // This is 2^32 + 5, written below as 4294967301: the message carries the full time in decimal,
  // where a cut to 32 bits would give 5.
  const std::int64_t beyond32 = 4'294'967'296 + 5;
  const std::string chip = asString(WrenWake::chipMessage(t, beyond32, nonce, labels));
  const std::string expected = "test-wake-lb\nfra-1\n" + base64::encode(t.wgPub) + "\n4294967301\n" +
                               "abababababababababababababababab\n" + hex::encode(digest::sha256(t.raw));
  EXPECT_EQ(chip, expected);
  // The time is signed, so a negative one keeps its minus sign instead of wrapping to a huge
  // number.
  EXPECT_EQ(asString(WrenWake::chipMessage(t, -5, nonce, labels)).find("\n-5\n") != std::string::npos, true);

  // The marker is the first four bytes of HMAC-SHA256(wakePub, dayLabel + "yyyy-MM-dd").
  const Bytes wakePub(32, 0x11);
  const auto mac = digest::hmacSha256(wakePub, asBytes("test-day-label2026-12-16"));
  // mac[0] is widened to an unsigned 32-bit value before the shift; as a plain int, a first byte
  // of 0x80 or more would be shifted into the sign bit.
  const std::uint32_t want = (std::uint32_t{mac[0]} << 24) | (mac[1] << 16) | (mac[2] << 8) | mac[3];
  // 2026-12-16T23:59:59Z and 00:00:00Z the same day give the same marker; the next day another.
  EXPECT_EQ(WrenWake::marker(wakePub, unixTime(1'797'465'599), labels), want);
  EXPECT_EQ(WrenWake::marker(wakePub, unixTime(1'797'379'200), labels), want);
  EXPECT_NE(WrenWake::marker(wakePub, unixTime(1'797'465'600), labels), want);
  EXPECT_EQ(WrenWake::be32(0x01020304), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(WrenWake::le32(0x01020304), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(WrenWake::hex(Bytes{0x0f, 0xa0}), "0fa0");
}

// The key must be declared before pubB64, whose initializer reads it.
struct Server {
  X25519PrivateKey key = X25519PrivateKey::generate();
  std::string pubB64 = base64::encode(key.publicKey());
};

TEST(WrenWakeTest, SealSizesRefusalsAndReplies) {
  Server server;
  test::SeededRandom random(7);
  auto t = *WrenWake::parseTicket(ticketText(2'000'000'000));
  const Bytes der(91, 3), nonce(16, 1), sig(70, 2);
  // Above 2^32 on purpose, so that the cut to 32 bits shows: the low half is 9.
  const std::int64_t unix = 4'294'967'296 + 9;
  auto eph = X25519PrivateKey::generate();
  auto sealed =
      WrenWake::seal(server.pubB64, t, der, unix, nonce, sig, unixTime(1'797'400'000), eph, random, labels);
  // Of the 88 fixed bytes, 12 are the header, 32 the ephemeral public key and 16 the
  // authentication tag. The other 28 are fixed fields inside the sealed text, around the ticket,
  // the key and the signature.
  EXPECT_EQ(sealed.packet.size(), 88 + t.raw.size() + der.size() + sig.size());
  EXPECT_EQ(sealed.packet[0], 0x80);
  EXPECT_EQ(sealed.packet[1], 0x60);
  EXPECT_EQ(Bytes(sealed.packet.begin() + 12, sealed.packet.begin() + 44), eph.publicKey());

  // The server's side of the key, derived independently of `seal`, opens the packet.
  Bytes salt = eph.publicKey();
  auto pub = server.key.publicKey();
  salt.insert(salt.end(), pub.begin(), pub.end());
  const ByteView header(sealed.packet.data(), 12);
  // The 12 header bytes are passed as associated data: they travel in the clear, yet changing one
  // of them would make the open fail.
  const auto plain = ChaChaPoly::open(sealed.key, Bytes(12, 0), ByteView(sealed.packet).subspan(44), header);
  ASSERT_TRUE(plain);
  EXPECT_EQ(asString(ByteView(*plain).first(3)), "WW1");
  // The time travels as its low 32 bits.
  const std::size_t timeAt = 3 + 2 + t.raw.size() + 2 + der.size();
  EXPECT_EQ(Bytes(plain->begin() + timeAt, plain->begin() + timeAt + 4), WrenWake::le32(9));

  struct Bad {
    const char* name;
    std::string wakePub;
    Bytes nonce, sig, der;
  };
  // Each row spoils one argument and keeps the others valid, so the throw can be tied to that
  // argument.
  const Bad bad[] = {
      {"15-byte nonce", server.pubB64, Bytes(15, 1), sig, der},
      {"empty signature", server.pubB64, nonce, {}, der},
      {"256-byte signature", server.pubB64, nonce, Bytes(256, 2), der},
      {"empty key", server.pubB64, nonce, sig, {}},
      {"wake key of 31 bytes", base64::encode(Bytes(31, 4)), nonce, sig, der},
      {"wake key not base64", "not base64", nonce, sig, der},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    auto e = X25519PrivateKey::generate();
    EXPECT_THROW(WrenWake::seal(b.wakePub, t, b.der, unix, b.nonce, b.sig, Time{}, e, random, labels),
                 WrenWake::WakeError);
  }
  // A low-order wake key makes the key agreement fail.
  auto e = X25519PrivateKey::generate();
  // 32 zero bytes pass the length check that stops the 31-byte key above, so the failure comes
  // later, from the key agreement, and has a different exception type.
  EXPECT_THROW(
      WrenWake::seal(base64::encode(Bytes(32, 0)), t, der, unix, nonce, sig, Time{}, e, random, labels),
      CryptoError);

  // Replies: shape, marker plus one (wrapping), and exactly one byte of sealed status.
  auto replyTo = [&](const Bytes& packet, std::uint32_t markerValue, const Bytes& status) {
    // A reply repeats bytes 2 and 3 of the packet and carries its own marker in bytes 8 to 11. The
    // four bytes between are filler that the checks do not depend on.
    Bytes h = {0x80, 0x60, packet[2], packet[3], 1, 2, 3, 4};
    auto m = WrenWake::be32(markerValue);
    h.insert(h.end(), m.begin(), m.end());
    Bytes out = h;
    // The reply uses the packet's key with a nonce ending in 1, where the packet used all zeros.
    // Reusing a nonce under one key would break the cipher's protection.
    auto box = ChaChaPoly::seal(sealed.key, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, status, h);
    out.insert(out.end(), box.begin(), box.end());
    return out;
  };
  const std::uint32_t m = (std::uint32_t{sealed.packet[8]} << 24) | (sealed.packet[9] << 16) |
                          (sealed.packet[10] << 8) | sealed.packet[11];
  const Bytes good = replyTo(sealed.packet, m + 1, {0});
  // 12 header bytes, one status byte and a 16-byte tag.
  EXPECT_EQ(good.size(), 29u);
  EXPECT_TRUE(WrenWake::isReply(sealed.packet, good));
  EXPECT_EQ(WrenWake::openReply(sealed.key, good), 0);
  // openReply hands back the status byte as it is; a nonzero status is still a valid reply.
  EXPECT_EQ(WrenWake::openReply(sealed.key, replyTo(sealed.packet, m + 1, {1})), 1);
  EXPECT_FALSE(WrenWake::isReply(sealed.packet, replyTo(sealed.packet, m, {0})));
  // The box is sealed correctly here, so the refusal comes from the length of the status and not
  // from the tag.
  EXPECT_EQ(WrenWake::openReply(sealed.key, replyTo(sealed.packet, m + 1, {0, 0})), std::nullopt);
  EXPECT_FALSE(WrenWake::isReply(sealed.packet, Bytes(good.begin(), good.end() - 1)));
  Bytes forged = good;
  // Changes one bit of the tag, so authentication fails and no status is returned.
  forged.back() ^= 1;
  EXPECT_EQ(WrenWake::openReply(sealed.key, forged), std::nullopt);
  Bytes wrapped = sealed.packet;
  // The marker becomes 0xffffffff, and adding one in 32 bits gives 0, the value the reply must
  // then carry.
  for (int i = 8; i < 12; ++i) wrapped[i] = 0xff;
  EXPECT_TRUE(WrenWake::isReply(wrapped, replyTo(wrapped, 0, {0})));
}

TEST(WrenWakeTest, UsableNeedsTicketAndKey) {
  auto profile = test::profileFor("127.0.0.1", {443});
  const Time now = unixTime(1'900'000'000);
  TunnelPlan plan(profile, "k", "wifi", {});
  EXPECT_FALSE(WrenWake::usable(plan, now));
  plan.profile.connectKeys = ConnectKeys::Terms{.ticket = ticketText(1'900'000'061)};
  EXPECT_FALSE(WrenWake::usable(plan, now));  // no wake key
  // Any text will do here: usable asks only whether a wake key is present. Its form is checked
  // later, when seal is called.
  plan.profile.connectKeys->wakePub = "anything";
  EXPECT_TRUE(WrenWake::usable(plan, now));
  // One second less than the ticket above: 60 seconds left is not enough.
  plan.profile.connectKeys->ticket = ticketText(1'900'000'060);
  EXPECT_FALSE(WrenWake::usable(plan, now));
}

// ---- against the independent server ---------------------------------------------------------

class WakeServerTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Server server;
  P256SigningKey proof = P256SigningKey::generate();
  // Declared after dir and so destroyed before it, which means the child object is gone while the
  // directory holding its log still exists.
  std::unique_ptr<test::Child> child;
  int port = 0;
  // Counts calls of the signing function, which shows how many packets were prepared, even ones
  // the server would not see.
  std::atomic<int> signatures{0};

  // Starts the server with one mode per address; false (with a plain message) when it cannot run.
  bool start(const std::vector<std::pair<std::string, std::string>>& modes) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     (test::dataPath("..") / "support" / "wake_server.py").string(),
                                     labels.wake,
                                     labels.day,
                                     hex::encode(server.key.rawRepresentation()),
                                     (dir.path() / "port").string(),
                                     (dir.path() / "results").string()};
    for (const auto& [address, mode] : modes) argv.push_back(address + "=" + mode);
    child = std::make_unique<test::Child>(argv, dir.path() / "server.log");
    // The port file is the sign that the server is ready. The loop allows about five seconds, 500
    // times 10 ms, and stops early if the process has already ended.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir.path() / "port"); ++i) {
      if (!child->running()) break;
      std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(dir.path() / "port");
    in >> port;
    if (port <= 0) {
      std::ifstream log(dir.path() / "server.log");
      std::stringstream ss;
      ss << log.rdbuf();
      ADD_FAILURE() << "the wake server did not start: " << ss.str();
      return false;
    }
    return true;
  }

  std::vector<std::string> results() {
    std::ifstream in(dir.path() / "results");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Packets to different addresses may arrive in any order, so the lines are sorted before a
    // test compares them.
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  TunnelPlan plan(const std::vector<TunnelPlan::Hop>& hops) {
    TunnelPlan p(test::profileFor("127.0.0.1", {}), "k", "wifi", {});
    // The profile has no ports, and the hops are set directly afterwards so that a test controls
    // their exact order and repeats.
    p.hops = hops;
    p.profile.connectKeys =
        ConnectKeys::Terms{.ticket = ticketText(4'000'000'000u), .wakePub = server.pubB64};
    return p;
  }

  WrenWake::ProofKey proofKey() {
    // Both functions capture this, so the returned key must not outlive the fixture.
    return WrenWake::ProofKey{[this] { return proof.publicKeySpki(); },
                              [this](ByteView m) {
                                ++signatures;
                                return proof.sign(m);
                              }};
  }

  // Runs wakeAll in real time; its answer and how long it took.
  std::pair<bool, std::chrono::steady_clock::duration> wake(const TunnelPlan& p) {
    boost::asio::io_context ctx;
    SystemClock clock;
    test::TestEnvironment env(clock);
    std::optional<bool> answer;
    // Kept in a local that lives until run_for has returned, so it outlasts the coroutine's work
    // on the context.
    auto key = proofKey();
    auto start = std::chrono::steady_clock::now();
    // Spawning only queues the coroutine; it runs inside run_for below. If it throws, answer stays
    // empty and the check there fails, which keeps an error distinct from a plain false.
    boost::asio::co_spawn(ctx, WrenWake::wakeAll(env, p, key, labels), [&](std::exception_ptr e, bool awake) {
      if (!e) answer = awake;
    });
    // Returns as soon as no work is left, so the limit matters only when wakeAll hangs.
    ctx.run_for(3 * test::loadSlack);
    EXPECT_TRUE(answer) << "wakeAll did not end";
    return {answer.value_or(false), std::chrono::steady_clock::now() - start};
  }
};

std::string address(int i) {
  return "127.0.0." + std::to_string(i);
}

TEST_F(WakeServerTest, OneAwakeOfEightAnswersTrueAfterTheSilentOnesWaited) {
  // Nine addresses are served although only eight should be contacted, so a packet to the ninth
  // would show up in the results.
  std::vector<std::pair<std::string, std::string>> modes = {{address(1), "awake"}};
  for (int i = 2; i <= 9; ++i) modes.emplace_back(address(i), "silent");
  ASSERT_TRUE(start(modes));
  std::vector<TunnelPlan::Hop> hops = {{address(1), port, false},
                                       {address(1), 9, true}};                  // one host, one packet
  for (int i = 2; i <= 9; ++i) hops.push_back({address(i), port, i % 2 == 0});  // the ninth is left out
  hops.push_back({"loc:de-fra-1", port, false});
  hops.push_back({"", port, false});
  auto [awake, took] = wake(plan(hops));
  EXPECT_TRUE(awake);
  // The awake answer does not end the run early: the result is held until the other exchanges have
  // finished.
  EXPECT_GE(took, 290ms);  // the seven silent exchanges waited their time
  EXPECT_LT(took, test::loadSlack);
  std::vector<std::string> want;
  for (int i = 1; i <= 8; ++i) want.push_back(address(i) + " ok");
  EXPECT_EQ(results(), want);  // every packet opened and its signature checked; nothing for the ninth
  // The list holds twelve hops, but signing happens once per contacted host: the repeated host,
  // the ninth address, the "loc:" name and the empty host add nothing.
  EXPECT_EQ(signatures.load(), 8);
}

TEST_F(WakeServerTest, RepliesThatDoNotSayAwake) {
  struct Case {
    const char* mode;
    bool awake;
  };
  for (auto c : {Case{"busy", false}, Case{"garbage", false}, Case{"late", false}, Case{"forged", true}}) {
    SCOPED_TRACE(c.mode);
    // The old port file has to go first, or start would find it at once and read the previous
    // server's port.
    std::filesystem::remove(dir.path() / "port");
    std::filesystem::remove(dir.path() / "results");
    ASSERT_TRUE(start({{address(1), c.mode}}));
    auto [awake, took] = wake(plan({{address(1), port, false}}));
    EXPECT_EQ(awake, c.awake);
    EXPECT_LT(took, test::loadSlack);
    // The server accepted the packet in every mode, so the differing answers come from how the
    // replies are judged.
    EXPECT_EQ(results(), std::vector<std::string>{address(1) + " ok"});
    child.reset();
  }
}

TEST_F(WakeServerTest, NothingIsSentWithoutAUsableTicketOrKey) {
  ASSERT_TRUE(start({{address(1), "awake"}}));
  auto p = plan({{address(1), port, false}});
  p.profile.connectKeys->wakePub.reset();
  EXPECT_FALSE(wake(p).first);
  // The plan is built anew, so each step lacks just one thing and the refusal is not left over
  // from the step before.
  p = plan({{address(1), port, false}});
  p.profile.connectKeys->ticket = ticketText(1'000);  // long expired
  EXPECT_FALSE(wake(p).first);
  p = plan({{"loc:x", port, false}});
  EXPECT_FALSE(wake(p).first);
  // No signature was made, so the refusals come before any signing and not merely before sending.
  EXPECT_EQ(signatures.load(), 0);
  EXPECT_TRUE(results().empty());
}

}  // namespace
}  // namespace wrenWakeTest
}  // namespace wren
