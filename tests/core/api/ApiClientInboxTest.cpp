// The sealed inbox as the client's last road, over scripted relays in virtual time: when it is tried
// at all, the miss memory, the key its requests are tagged with, and the reply it hands up.

#include "core/api/ApiEdgeState.h"
#include "core/nostr/NostrInbox.h"
#include "platform/deploy/Deployment.h"

#include "support/core/ApiClientRig.h"
#include "support/core/ScriptedInbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace wren {
namespace apiClientInboxTest {
namespace {

using namespace std::chrono_literals;

using test::ScriptedInbox;

// The boards of these tests: one plain HTTPS mirror and one "nostr:" entry. The second is what
// lets the inbox be tried; the case further down with only "https:" and "doh:" entries expects no
// attempt.
const std::vector<std::string> withBoard{"https://mirror.test/endpoints.json", "nostr:board1.relays.test"};

// Binds one client to one set of scripted relays. The relays are shared with the client through
// its seams, so a test can script the answer and read the posts while the client holds them. They
// are declared before the rig because the rig's initializer already hands them on.
struct InboxRig {
  explicit InboxRig(ApiClient::Config config = test::ApiClientRig::testConfig(),
                    std::vector<std::string> mirrors = withBoard)
      : relays(std::make_shared<ScriptedInbox>()), rig(std::move(config), false, seams(relays, std::move(mirrors))) {
    // The clock belongs to the rig, which is built after the relays, so the pointer can be set no
    // earlier than here, before a test makes its first attempt.
    relays->clock = &rig.clock;
  }
  static ApiClient::Seams seams(std::shared_ptr<ScriptedInbox> relays, std::vector<std::string> mirrors) {
    ApiClient::Seams s;
    s.backupMirrors = std::move(mirrors);
    s.inboxRelays = std::move(relays);
    s.timing.inboxWait = 10s;
    NostrExchange::Options options;
    options.seal.powBits = 4;  // the stamp's strength is the exchange's business, not these tests'
    s.inboxOptions = options;
    return s;
  }

  // One attempt to its end: real time while the seal works on its own thread, virtual time after.
  std::optional<RoadReply> inbox(std::string method, std::string path, bool authenticated = false,
                                 std::optional<Bytes> body = std::nullopt) {
    auto out = rig.spawn(rig.client->throughInbox(std::move(method), std::move(path), std::move(body), authenticated,
                                                  std::nullopt));
    // Sealing takes real time that the virtual clock knows nothing of, so this polls for up to
    // 20000 naps of 1 ms, some 20 s. It stops when the attempt is done or a virtual timer is
    // pending, the sign that the attempt now waits on the rig's clock and can be driven.
    for (int i = 0; i < 20000; ++i) {
      rig.settle();
      if (out->done || rig.clock.pendingTimers() > 0) break;
      std::this_thread::sleep_for(1ms);
    }
    // An attempt that never finishes becomes an exception here; going on would read a value that
    // was never set.
    if (!rig.driveUntil([&] { return out->done; })) throw std::runtime_error("the inbox attempt never ended");
    // Rethrown on the test's own thread of control, so a test can catch an ApiError from the
    // coroutine as if it had called it directly.
    if (out->error) std::rethrow_exception(out->error);
    return std::move(*out->value);
  }
  // Sets what the relays answer from now on. With no answer set, or after it is reset, an attempt
  // ends as a miss.
  void answer(std::int64_t status, std::string body) { relays->answer = NostrInbox::Answer{status, toBytes(body)}; }

  std::shared_ptr<ScriptedInbox> relays;
  test::ApiClientRig rig;
};

TEST(ApiClientInbox, TriedOnlyForTheOwnHostTheCallsItCarriesAndWithABoard) {
  struct Case {
    const char* name;
    std::string base;
    std::vector<std::string> mirrors;
    const char* method;
    const char* path;
    // Stands for two expectations at once: a reply comes back and something was posted. A case
    // with false must leave the relays untouched.
    bool tried;
  };
  // The host is compared without its port, so 8443 still counts as the own host, and the path
  // without its query, so "?x=1" changes nothing. Method and path must fit together: POST of
  // /v1/devices is carried, GET and PUT of it are not.
  const Case cases[] = {
      {"a registration", "https://api.wren.test", withBoard, "POST", "/v1/devices", true},
      {"a refresh whose path has a query", "https://api.wren.test", withBoard, "POST", "/v1/sessions/refresh?x=1", true},
      {"the own host on another port", "https://api.wren.test:8443", withBoard, "GET", "/v1/edges", true},
      {"another host", "https://api.elsewhere.test", withBoard, "POST", "/v1/devices", false},
      {"a base URL without a host", "file:///v1", withBoard, "POST", "/v1/devices", false},
      {"PUT of an allowed path", "https://api.wren.test", withBoard, "PUT", "/v1/devices", false},
      {"GET of a POST-only path", "https://api.wren.test", withBoard, "GET", "/v1/devices", false},
      {"a call the inbox does not carry", "https://api.wren.test", withBoard, "GET", "/v1/account", false},
      {"no board among the mirrors", "https://api.wren.test", {"https://mirror.test/e.json", "doh:e.wren.test"}, "POST",
       "/v1/devices", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = test::ApiClientRig::testConfig();
    config.baseURL = c.base;
    // A new rig for each case, so neither posts nor a noted miss can carry over into the next one.
    InboxRig rig(config, c.mirrors);
    rig.answer(200, R"({"ok":true})");
    std::optional<Bytes> body;
    if (std::string_view(c.method) == "POST") body = toBytes("{}");
    auto reply = rig.inbox(c.method, c.path, false, body);
    EXPECT_EQ(reply.has_value(), c.tried);
    EXPECT_EQ(!rig.relays->posts.empty(), c.tried);
    EXPECT_FALSE(rig.rig.client->notes().inboxMissedAt) << "a call not carried is no miss";
  }
}

// The rest is 180 s of wall time counted from the last miss. At 100 s the call is held back, at
// 100 + 81 = 181 s it is tried and misses again, and exactly 180 s after that second miss it is
// tried once more, so the limit itself no longer rests.
TEST(ApiClientInbox, AfterAMissItRestsForThreeMinutesAndAnAnswerClearsTheMiss) {
  InboxRig rig;
  auto& client = *rig.rig.client;
  EXPECT_FALSE(rig.inbox("GET", "/v1/fleet"));
  // Read after the attempt has ended: the miss is stamped with the time it was established, and
  // virtual time stands still between the two readings, so they can be compared for equality.
  const auto missed = rig.rig.clock.wallNow();
  EXPECT_EQ(client.notes().inboxMissedAt, missed);
  const auto posted = rig.relays->posts.size();
  EXPECT_EQ(posted, Deployment::compiled().inboxRelays.size()) << "the built-in relays, each once";
  EXPECT_EQ(rig.relays->posts, Deployment::compiled().inboxRelays);

  // An answer is ready before the held-back call, so an empty result can come only from the rest
  // and not from silent relays.
  rig.answer(200, "{}");
  rig.rig.advance(100s);
  EXPECT_FALSE(rig.inbox("GET", "/v1/fleet")) << "100 s after the miss";
  EXPECT_EQ(rig.relays->posts.size(), posted) << "nothing posted";
  // A call that was held back must not renew the mark, or frequent calls would prolong the rest
  // without end.
  EXPECT_EQ(client.notes().inboxMissedAt, missed);

  rig.relays->answer.reset();
  rig.rig.advance(81s);
  EXPECT_FALSE(rig.inbox("GET", "/v1/fleet")) << "181 s after the miss: tried, and missed again";
  EXPECT_GT(rig.relays->posts.size(), posted);
  EXPECT_EQ(client.notes().inboxMissedAt, rig.rig.clock.wallNow());

  rig.rig.advance(180s);
  rig.answer(200, "{}");
  EXPECT_TRUE(rig.inbox("GET", "/v1/fleet"));
  EXPECT_FALSE(client.notes().inboxMissedAt);
  // No time passes between the two answered calls, so new posts show that the answer removed the
  // miss and did not just outlast it.
  const auto before = rig.relays->posts.size();
  EXPECT_TRUE(rig.inbox("GET", "/v1/fleet")) << "right after an answer";
  EXPECT_GT(rig.relays->posts.size(), before);
}

// A wall clock that was set back can leave a miss in the future. Here the elapsed time is minus
// one hour, which a bare "less than 180 s" check would take for a fresh miss and hold the inbox
// back for over an hour.
TEST(ApiClientInbox, AMissInTheFutureDoesNotHoldItBack) {
  InboxRig rig;
  rig.answer(200, "{}");
  rig.rig.client->notes().inboxMissedAt = rig.rig.clock.wallNow() + 1h;
  EXPECT_TRUE(rig.inbox("GET", "/v1/fleet"));
}

// A valid note here has a key of 32 bytes in base64 and a tag of 20 characters. Each broken copy
// spoils one of the two, a 4-character tag or a 16-byte key, and must fall back to the public seed
// without failing the request.
TEST(ApiClientInbox, TaggedWithTheGroupKeyOfTheEdgeNoteOnlyWhenItIsValid) {
  const Bytes groupKey(32, 0x5a);
  NostrMirror::GroupKey valid{base64::encode(groupKey), "0123456789abcdef0123", std::nullopt};
  NostrMirror::GroupKey shortTag = valid;
  shortTag.d = "0123";
  NostrMirror::GroupKey shortKey = valid;
  shortKey.k = base64::encode(Bytes(16, 0x5a));
  struct Case {
    const char* name;
    std::optional<NostrMirror::GroupKey> note;
    bool groupKeyUsed;
  };
  const Case cases[] = {
      {"no note", std::nullopt, false},
      {"a valid note", valid, true},
      {"a note whose tag is too short", shortTag, false},
      {"a note whose key is too short", shortKey, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InboxRig rig;
    ApiClient::EdgeState state;
    state.note = c.note;
    rig.rig.put(Keychain::Key::edgeState, asString(state.item()));
    rig.answer(200, "{}");
    ASSERT_TRUE(rig.inbox("POST", "/v1/devices", false, toBytes("{}")));
    ASSERT_FALSE(rig.relays->events.empty());
    const auto now = rig.rig.clock.wallNow();
    const std::string expected = NostrInbox::tag(c.groupKeyUsed ? groupKey : NostrInbox::publicSeed(), now);
    // The tag of the key that must not be used is looked for as well, so an event carrying both
    // tags would fail. The quotes in the search make it match a whole JSON string and not a part
    // of a longer one.
    const std::string other = NostrInbox::tag(c.groupKeyUsed ? NostrInbox::publicSeed() : groupKey, now);
    EXPECT_NE(rig.relays->events.front().find('"' + expected + '"'), std::string::npos);
    EXPECT_EQ(rig.relays->events.front().find('"' + other + '"'), std::string::npos);
  }
}

TEST(ApiClientInbox, TheAnswerComesBackAsAReplyOfTheBuiltInApiHost) {
  auto config = test::ApiClientRig::testConfig();
  config.baseURL = "https://api.wren.test:8443";
  InboxRig rig(config);
  rig.rig.put(Keychain::Key::accessToken, "tok");
  rig.answer(401, R"({"error":"token_expired","message":"Your session has expired."})");
  // Moves the clock away from its starting value, so that the last-use check below cannot be met
  // by a time noted during set-up.
  rig.rig.advance(1h);
  auto reply = rig.inbox("GET", "/v1/fleet?cc=DE", true);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 401) << "an error status is a reply like any other";
  EXPECT_EQ(asString(reply->body), R"({"error":"token_expired","message":"Your session has expired."})");
  // The configured base URL has port 8443, yet the reply names the compiled base URL, with path
  // and query kept.
  EXPECT_EQ(reply->url, Deployment::compiled().apiBaseUrl + "/v1/fleet?cc=DE");
  EXPECT_EQ(reply->headers, (RoadHeaders{{"content-type", "application/json"}}));
  EXPECT_EQ(rig.rig.client->notes().lastUse, rig.rig.clock.wallNow());
}

// An answer whose status is no HTTP status (outside 100 to 999) is no reply: the request goes on to
// the network error, and the inbox is not counted as having missed.
TEST(ApiClientInbox, AnAnswerStatusOutside100To999IsNoReply) {
  // Pairs on both sides of each limit: 99 and 100, 999 and 1000. The last value needs more than 32
  // bits, so the status has to be checked in its full width.
  struct Case {
    std::int64_t status;
    bool reply;
  } cases[] = {{99, false}, {100, true}, {999, true}, {1000, false}, {-200, false}, {std::int64_t{1} << 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    InboxRig rig;
    rig.answer(c.status, "{}");
    auto reply = rig.inbox("GET", "/v1/fleet");
    EXPECT_EQ(reply.has_value(), c.reply);
    if (reply) {
      EXPECT_EQ(reply->status, c.status);
    }
    EXPECT_FALSE(rig.rig.client->notes().inboxMissedAt);
  }
}

// Asks for an authenticated call with no token in the keychain. The relays would answer 200, so
// the 401 can come only from the client itself, and a failure to build headers must not be noted
// as a miss of the inbox.
TEST(ApiClientInbox, AHeaderFailureIsThrownBeforeAnythingIsPosted) {
  InboxRig rig;
  rig.answer(200, "{}");
  try {
    rig.inbox("GET", "/v1/fleet", true);
    FAIL() << "no access token: nothing to sign in with";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 401);
    EXPECT_EQ(e.code, "unauthorized");
  }
  EXPECT_TRUE(rig.relays->posts.empty());
  EXPECT_FALSE(rig.rig.client->notes().inboxMissedAt);
}

}  // namespace
}  // namespace apiClientInboxTest
}  // namespace wren
