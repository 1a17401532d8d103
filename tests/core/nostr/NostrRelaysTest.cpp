// The relay conversations over real sockets: two Nostr relays on loopback behind TLS, one built on a
// published relay library (it checks our events' ids and signatures) and one scripted to misbehave.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <thread>

#include "core/endpoints/BackupEndpoints.h"
#include "core/nostr/NostrExchange.h"
#include "core/nostr/NostrMirror.h"
#include "core/nostr/RelaySocket.h"
#include "core/nostr/WebSocketRelays.h"
#include "platform/async/SystemClock.h"
#include "platform/async/Within.h"
#include "platform/crypto/AesGcm.h"
#include "platform/deploy/Deployment.h"
#include "platform/http/UrlError.h"
#include "support/AsyncRun.h"
#include "support/ChildProcess.h"
#include "support/NostrRelayPeer.h"
#include "support/SeededRandom.h"
#include "support/SharedPeersSuite.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"
#include "support/RealTime.h"

namespace wren {
namespace nostrRelaysTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::NostrRelayPeer;

const Bytes kGroupKey(32, 9);
const std::string kGroupD = "0123456789abcdef0123";
// The public note carries a real signed endpoint list, so the list race can take it from a board.
const std::string& publicNote() {
  static const std::string list = [] {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string payload = R"({"api_bases":["https://a1.wren.test"],"relays":["192.0.2.1:443"],"version":5,"issued_at":)" +
                                std::to_string(now - 3600) + R"(,"expires_at":)" + std::to_string(now + 7 * 86400) + "}";
    const auto signer = test::dataPath("../../tools/service/endpoint-signers.mjs").string();
    test::ProgramResult r = test::runProgram({"node", signer, "sign", "k1", payload}, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
  }();
  return list;
}
const std::string kGroupNote = R"({"v":1,"list":"group"})";
const std::string kAnswerBody = R"({"device":"d-1"})";

std::string sealedGroupNote() {
  const Bytes nonce(12, 1);
  Bytes out = nonce;
  const Bytes box = AesGcm::seal(kGroupKey, nonce, asBytes(kGroupNote));
  out.insert(out.end(), box.begin(), box.end());
  return base64::encode(out);
}

struct Relays {
  NostrRelayPeer library;
  NostrRelayPeer scripted;
};

std::string relayConfig() {
  nlohmann::json config;
  config["notes"] = nlohmann::json::array({
      {{"kind", NostrMirror::publicKind}, {"d", std::string(NostrMirror::publicTag)}, {"content", publicNote()}},
      {{"kind", NostrMirror::groupKind}, {"d", kGroupD}, {"content", sealedGroupNote()}},
  });
  // The first answer's Ed25519 signature is damaged: the fetch must skip it and take the second.
  config["inbox"] = {{"status", 201}, {"body", kAnswerBody}, {"modes", {"edbad", "z"}}};
  return config.dump();
}

class NostrRelaysTest : public test::SharedPeersSuite<NostrRelaysTest, Relays> {
 public:
  static std::unique_ptr<Relays> makePeers() {
    try {
      const std::string config = relayConfig();
      return std::unique_ptr<Relays>(new Relays{NostrRelayPeer(NostrRelayPeer::Kind::library, config),
                                                NostrRelayPeer(NostrRelayPeer::Kind::scripted, config)});
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return nullptr;
    }
  }

 protected:
  // Hosts named after the scripted behaviour go to the scripted relay; "lib*" hosts to the library's.
  RelaySocket::Options socketTo(const std::vector<std::string>& scripted, const std::vector<std::string>& library = {}) {
    RelaySocket::Options o;
    o.trust = NostrRelayPeer::trust();
    o.resolve = peers().scripted.resolve(scripted);
    o.resolve.merge(peers().library.resolve(library));
    o.requestTimeout = 5s;
    o.resourceTimeout = 10s;
    return o;
  }
  NostrMirror::ReadOptions readTo(const std::vector<std::string>& scripted, const std::vector<std::string>& library = {}) {
    NostrMirror::ReadOptions o;
    o.socket = socketTo(scripted, library);
    o.timeout = 1500ms;
    return o;
  }
  // The close code the relay saw for the first connection to `label` to end, or for the one whose
  // first message was of `type` ("EVENT", "REQ").
  std::string closeCode(const NostrRelayPeer& relay, const std::string& label, const std::string& type = {}) {
    const auto until = std::chrono::steady_clock::now() + 3s;
    do {
      for (const auto& line : relay.lines()) {
        std::istringstream fields(line);
        std::string word, name, code, first;
        fields >> word >> name >> code >> first;
        if (word == "close" && name == label && (type.empty() || first == type)) return code;
      }
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
    return "none";
  }

  SystemClock clock;
  test::SeededRandom random{12};
  const Deployment& unit = Deployment::compiled();
};

std::string host(const std::string& label) { return label + ".relays.test"; }

TEST_F(NostrRelaysTest, MirrorReadsTheServicesNotesFromTheLibraryRelay) {
  const auto options = readTo({}, {host("libpublic"), host("libgroup"), host("libmissing")});
  auto done = test::run(NostrMirror::read(host("libpublic"), NostrMirror::publicKind, std::string(NostrMirror::publicTag),
                                          clock, random, unit, options));
  ASSERT_TRUE(done.value) << (done.error ? "threw" : "");
  EXPECT_EQ(*done.value, publicNote());
  EXPECT_EQ(closeCode(peers().library, "libpublic"), "1001");
  // One REQ and nothing more: no CLOSE message, the socket ends the subscription.
  int sent = 0;
  for (const auto& line : peers().library.lines())
    if (line.starts_with("message libpublic ")) {
      ++sent;
      EXPECT_TRUE(line.find(R"(["REQ","s)") != std::string::npos) << line;
    }
  EXPECT_EQ(sent, 1);

  const NostrMirror::GroupKey group{base64::encode(kGroupKey), kGroupD, std::nullopt};
  auto placed = test::run(NostrMirror::place(host("libgroup"), group, NostrMirror::reader(clock, random, unit, options)));
  ASSERT_TRUE(placed.value);
  EXPECT_EQ(*placed.value, kGroupNote);
  // A group note of a kind the relay does not hold falls back to the public note.
  const NostrMirror::GroupKey elsewhere{base64::encode(kGroupKey), kGroupD, 40000};
  auto fallback =
      test::run(NostrMirror::place(host("libmissing"), elsewhere, NostrMirror::reader(clock, random, unit, options)));
  ASSERT_TRUE(fallback.value);
  EXPECT_EQ(*fallback.value, publicNote());
}

TEST_F(NostrRelaysTest, MirrorReadAgainstScriptedRelays) {
  struct Case {
    std::string label;
    std::string expect;  ///< the content, or the refusal's reason
  };
  const Case cases[] = {
      {"note-plain", publicNote()},
      {"notice3", publicNote()},
      {"flood19", publicNote()},  // the note is the 20th message
      {"flood20", "no sign in 20 messages"},
      {"eose", "relay has no sign"},
      {"closed", "relay has no sign"},
      {"silent-read", "relay timeout"},
  };
  std::vector<std::string> hosts;
  for (const auto& c : cases) hosts.push_back(host(c.label));
  const auto options = readTo(hosts);
  for (const auto& c : cases) {
    auto done = test::run<BackupEndpoints::Refused>(NostrMirror::read(
        host(c.label), NostrMirror::publicKind, std::string(NostrMirror::publicTag), clock, random, unit, options));
    const std::string got = done.value ? *done.value : done.error ? done.error->reason : "?";
    EXPECT_EQ(got, c.expect) << c.label;
    // Every path ends with a close frame of code 1001, the timed-out wait included.
    EXPECT_EQ(closeCode(peers().scripted, c.label), "1001") << c.label;
    if (c.label == "silent-read") {
      EXPECT_GE(done.elapsed, 1400ms);
      EXPECT_LT(done.elapsed, options.timeout + test::loadSlack);
    }
  }
}

TEST_F(NostrRelaysTest, MirrorReadRefusesHostsItCannotReach) {
  auto bad = test::run<BackupEndpoints::Refused>(
      NostrMirror::read("bad host", NostrMirror::publicKind, "x", clock, random, unit, readTo({})));
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->reason, "bad relay");
  // A relay address where nothing listens: the transport's own error.
  auto options = readTo({});
  options.socket.resolve[host("nobody")] = "127.0.0.1";
  auto down = test::run<http::UrlError>(
      NostrMirror::read(host("nobody"), NostrMirror::publicKind, "x", clock, random, unit, options));
  ASSERT_TRUE(down.error);
  EXPECT_EQ(down.error->code(), http::UrlError::Code::cannotConnectToHost);
}

std::shared_ptr<const NostrInbox::Pending> sealed(const std::string& path = "/v1/devices") {
  NostrInbox::Request request{"POST", path, {{"Content-Type", "application/json"}}, toBytes(R"({"name":"laptop"})")};
  NostrInbox::SealOptions options;
  options.powBits = 8;
  return NostrInbox::seal(request, NostrInbox::publicSeed(), std::chrono::system_clock::now(), options);
}

TEST_F(NostrRelaysTest, PostReadsTheRelaysVerdict) {
  struct Case {
    std::string label;
    std::optional<bool> accepted;  ///< none: no verdict before the time limit
  };
  const Case cases[] = {
      {"accept", true},    {"refuse", false},     {"okshort", false},
      {"notice4", true},   {"notice5", false},  // the OK comes as the 6th message
      {"silent-post", std::nullopt},
  };
  std::vector<std::string> hosts;
  for (const auto& c : cases) hosts.push_back(host(c.label));
  WebSocketRelays::Options options;
  options.socket = socketTo(hosts);
  WebSocketRelays relays(random, unit, options);
  const auto pending = sealed();
  for (const auto& c : cases) {
    auto done = test::run(withinOrNothing(clock, 1s, relays.post(host(c.label), pending)));
    ASSERT_TRUE(done.value) << c.label;
    EXPECT_EQ(*done.value, c.accepted) << c.label;
    EXPECT_EQ(closeCode(peers().scripted, c.label), "1001") << c.label;
    const auto line = peers().scripted.waitForLine("message " + c.label + " ", 1s);
    ASSERT_TRUE(line) << c.label;
    EXPECT_EQ(line->substr(line->find('[')), "[\"EVENT\"," + pending->eventJSON + "]") << c.label;
  }
}

TEST_F(NostrRelaysTest, LibraryRelayAcceptsOurEventAndItsAnswerOpens) {
  WebSocketRelays::Options options;
  options.socket = socketTo({}, {host("libpost"), host("libfetch")});
  WebSocketRelays relays(random, unit, options);
  const auto pending = sealed();
  auto posted = test::run(relays.post(host("libpost"), pending));
  ASSERT_TRUE(posted.value);
  EXPECT_TRUE(*posted.value) << "the library relay refused our event";
  ASSERT_TRUE(peers().library.waitForLine("request libpost POST /v1/devices 1"));

  auto fetched = test::run(withinOrNothing(clock, 5s, relays.fetch(host("libfetch"), pending)));
  ASSERT_TRUE(fetched.value);
  const std::optional<NostrInbox::Answer> answer = fetched.value->value_or(std::nullopt);
  ASSERT_TRUE(answer) << "no answer opened";
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(asString(answer->body), kAnswerBody);
  EXPECT_EQ(closeCode(peers().library, "libfetch"), "1001");
}

// The limit must fall after the opening handshake: a fetch cut inside it has no socket to send a
// close frame on (the relay then sees 1006), which is right but not what this case is about. A busy
// machine can stretch the handshake well past a few hundred milliseconds, so the limit is seconds,
// and the case checks that the fetch had subscribed when it was cut.
TEST_F(NostrRelaysTest, FetchCancelledByItsTimeLimitClosesWithGoingAway) {
  WebSocketRelays::Options options;
  options.socket = socketTo({host("silent-fetch")});
  WebSocketRelays relays(random, unit, options);
  constexpr auto limit = 3s;
  auto done = test::run(withinOrNothing(clock, limit, relays.fetch(host("silent-fetch"), sealed())));
  ASSERT_TRUE(done.value);
  EXPECT_FALSE(*done.value);
  EXPECT_LT(done.elapsed, limit + test::loadSlack);
  EXPECT_TRUE(peers().scripted.waitForLine("message silent-fetch ", 1s));
  EXPECT_EQ(closeCode(peers().scripted, "silent-fetch"), "1001");
}

// A cancelled fetch sends its close frame and ends: it does not wait for the relay's answer, which
// this relay never gives.
TEST_F(NostrRelaysTest, CancelledFetchDoesNotWaitForTheRelaysCloseAnswer) {
  WebSocketRelays::Options options;
  options.socket = socketTo({host("mute-fetch")});
  // Limits far beyond the test's: only a close that waits for no answer ends it in time.
  options.socket.requestTimeout = 60s;
  options.socket.resourceTimeout = 60s;
  options.socket.closeBound = 30s;
  WebSocketRelays relays(random, unit, options);
  auto done = test::run(withinOrNothing(clock, 3s, relays.fetch(host("mute-fetch"), sealed())));
  ASSERT_TRUE(done.value);
  EXPECT_FALSE(*done.value);
  EXPECT_LT(done.elapsed, 15s);
  // The fetch had subscribed (its wait for a message was what the limit cancelled).
  EXPECT_TRUE(peers().scripted.waitForLine("message mute-fetch ", 1s));
  EXPECT_EQ(closeCode(peers().scripted, "mute-fetch"), "1001");
}

TEST_F(NostrRelaysTest, ExchangeEndToEndOverBothRelays) {
  WebSocketRelays::Options options;
  // A relay that never answers comes first; the answer is on the library relay.
  options.socket = socketTo({host("silent-x1"), host("refuse-x2")}, {host("libinbox")});
  WebSocketRelays relays(random, unit, options);
  NostrExchange::BestRelay best;
  NostrExchange::Options exchange;
  exchange.seal.powBits = 8;
  exchange.perRelay = 3s;
  exchange.tick = 200ms;
  NostrInbox::Request request{"POST", "/v1/devices/lease", {{"Content-Type", "application/json"}}, toBytes("{}")};
  auto done = test::run(NostrExchange::exchange(clock, relays, best, request, std::nullopt,
                                                {host("silent-x1"), host("refuse-x2"), host("libinbox")}, 10s,
                                                exchange, unit));
  ASSERT_TRUE(done.value) << "no answer";
  EXPECT_EQ(done.value->status, 201);
  EXPECT_EQ(asString(done.value->body), kAnswerBody);
  EXPECT_EQ(best.host(), host("libinbox"));
  EXPECT_TRUE(peers().library.waitForLine("request libinbox POST /v1/devices/lease 1"));
  // The posts have ended with a close frame, the one still waiting for its "OK" included. (A fetch
  // that a late tick started may be cut in its opening handshake, before any close frame can go.)
  for (const std::string label : {"silent-x1", "refuse-x2"})
    EXPECT_EQ(closeCode(peers().scripted, label, "EVENT"), "1001") << label;
  EXPECT_EQ(closeCode(peers().library, "libinbox", "EVENT"), "1001");
}

TEST_F(NostrRelaysTest, EndpointListRaceTakesTheListFromABoard) {
  const std::vector<std::string> sources = {"nostr:" + host("silent-board"), "nostr:" + host("eose-board"),
                                            "nostr:" + host("libboard")};
  BackupEndpoints::RaceInputs in;
  in.now = std::chrono::system_clock::now();
  in.minVersion = 4;
  in.keys = BackupEndpoints::publicKeys();
  // The silent board's read would end at its own time-out, far past the race's grace.
  auto read = readTo({host("silent-board"), host("eose-board")}, {host("libboard")});
  read.timeout = 30s;
  in.nostrRead = NostrMirror::reader(clock, random, unit, read);
  BackupEndpoints::RaceOptions race;
  race.grace = 300ms;
  test::TestEnvironment environment(clock, random);
  auto done = test::run(BackupEndpoints::fetch(environment.env, sources, in, race));
  ASSERT_TRUE(done.value);
  ASSERT_TRUE(*done.value) << "no list from the boards";
  EXPECT_EQ((*done.value)->version, 5);
  // The silent board was still being read when the grace ended: its read was cancelled and closed.
  EXPECT_LT(done.elapsed, race.grace + test::loadSlack);
  EXPECT_EQ(closeCode(peers().scripted, "silent-board"), "1001");
}

}  // namespace
}  // namespace nostrRelaysTest
}  // namespace wren
