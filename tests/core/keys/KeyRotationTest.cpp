/*
 * Tests the key rotation state, its stored form and the service that prepares a new tunnel key.
 * Most tests save a state in a file-backed keychain, run prepareIfDue against a scripted rotation
 * call, then load the state again and compare it with what was sent. Times are passed in
 * explicitly or come from a virtual clock, so limits can be hit to the second. The race test gives
 * each of two threads its own context and store over shared files, and the last tests follow the
 * delayed tell calls on the virtual clock.
 */
#include "core/keys/KeyRotation.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include "support/core/TestEnvironment.h"
#include "core/api/ApiError.h"
#include "core/keys/KeyRotationApi.h"
#include "core/keys/KeyRotationService.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/TaskSet.h"
#include "platform/async/VirtualClock.h"
#include "support/SeededRandom.h"
#include "support/TempDir.h"

#include <latch>
#include <thread>

namespace wren {
namespace keyRotationTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Time = KeyRotation::Time;

// Equal server names give equal profiles, so a test can compare a stored profile with a newly
// built one.
DeviceProfile profileFor(const std::string& server) {
  return json::decode<DeviceProfile>(R"({"device_id":41,"address":"10.66.0.2/32","server":{"id":")" + server +
                                     R"(","public_key":"c2VydmVyLXB1YmxpYy1rZXk="}})");
}

// What the fake service does with one rotation call.
enum class Answer { profiles, noProfiles, unreachable, refused, broken };

// The service end of the rotation call: answers as scripted, after `delay` of virtual time when one
// is set; `during` runs while the call is on the wire (another part of the app changing the state
// meanwhile).
class FakeRotationApi final : public KeyRotationApi {
 public:
  struct Sent {
    std::string current, fresh;
    std::optional<std::string> network;
  };
  FakeRotationApi(Clock& clock) : clock_(clock) {}

  // The arguments are recorded before the wait and before `during`, so a test can tell from `sent`
  // that the call is in progress. `during` runs before the answer is returned, which puts its
  // state change between the sending of the key and the handling of the reply.
  asio::awaitable<std::map<std::string, DeviceProfile>> rotateKey(std::string current, std::string fresh,
                                                                  std::optional<std::string> network) override {
    sent.push_back({current, fresh, network});
    // A zero delay must not touch the virtual clock: drive() never advances it, so a timer set
    // here would not fire.
    if (delay > 0s) co_await clock_.sleep(delay);
    if (during) during();
    switch (answer) {
      // Two profiles come back, while pendingKey() stores one; the profile count therefore shows
      // whether a key was answered now or had its profiles before.
      case Answer::profiles:
        co_return std::map<std::string, DeviceProfile>{{"de-fra-1", profileFor("de-fra-1")},
                                                       {"nl-ams-2", profileFor("nl-ams-2")}};
      case Answer::noProfiles:
        co_return std::map<std::string, DeviceProfile>{};
      case Answer::unreachable:
        throw ApiError::network("offline");
      case Answer::refused:
        throw ApiError(409, "rotation_refused", "Not now.");
      case Answer::broken:
        throw std::runtime_error("reply did not decode");
    }
    co_return std::map<std::string, DeviceProfile>{};
  }

  Answer answer = Answer::profiles;
  /// A call that waits on the virtual clock must be driven by it (see the cancellation test).
  std::chrono::seconds delay = 0s;
  std::function<void()> during;
  std::vector<Sent> sent;

 private:
  Clock& clock_;
};

class KeyRotationTest : public ::testing::Test {
 public:
  // Stores the three entries a check needs before it does anything. The test that removes them one
  // by one calls this again to put the previous one back.
  void SetUp() override {
    keychain.set(std::optional<std::string>("refresh"), Keychain::Key::refreshToken);
    keychain.set(std::optional<std::string>(currentPublic), Keychain::Key::tunnelPublicKey);
    keychain.set(std::optional<std::string>("cHJpdmF0ZQ=="), Keychain::Key::tunnelPrivateKey);
  }

  // Seconds relative to the check's time, in the stored form.
  ReferenceDate at(double offset) const { return ReferenceDate{ReferenceDate::from(now).seconds + offset}; }

  // The parameter `at` hides the member function of that name here. Without it the check runs at
  // the fixture's fixed `now`, even if the virtual clock has moved on.
  bool prepare(bool force, std::optional<std::string> network = std::nullopt, std::optional<Time> at = {}) {
    return drive(KeyRotationService::prepareIfDue(env, api, keychain, std::move(network), force, at.value_or(now)));
  }

  // The keychain work runs on the blocking pool, whose threads post back into the context: the
  // context's own run drives the check, never the virtual clock, which would take the pool's absence
  // of ready work for idleness.
  bool drive(asio::awaitable<bool> op) {
    std::optional<bool> result;
    std::exception_ptr error;
    // The handler sets `result` on failure as well, so an empty result means that the operation
    // did not end, and a stored exception means that it ended by throwing.
    asio::co_spawn(ctx, std::move(op), [&](std::exception_ptr e, bool r) {
      error = e;
      result = r;
    });
    // A context that has run out of work stays stopped and would run nothing for the next call;
    // tests call drive() repeatedly on the same one.
    ctx.restart();
    for (int i = 0; i < 1000 && !result; ++i) {
      // Waits up to 20 real seconds for one handler, since the pool may still be busy. Zero means
      // the time ran out or no work is left, and the step limit bounds a check that keeps posting.
      if (ctx.run_one_for(std::chrono::seconds(20)) == 0) break;
    }
    if (!result) throw std::runtime_error("the check did not end");
    if (error) std::rethrow_exception(error);
    return *result;
  }

  // The order of these members matters, as each initializer uses earlier ones: the keychain needs
  // dir, the clock needs ctx, seams needs clock and random, and `now` is read from the clock.
  test::TempDir dir;
  Keychain keychain{"wren-test", std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
  asio::io_context ctx;
  VirtualClock clock{ctx};
  test::SeededRandom random{3};
  test::TestEnvironment seams{clock, random};
  const Environment& env = seams.env;
  FakeRotationApi api{clock};
  const Time now = clock.wallNow();
  const std::string currentPublic = "Y3VycmVudC1wdWJsaWMta2V5LTMyLWJ5dGVzLi4uLi4=";
};

// Uses a real key pair, because tests derive the public key again from the stored private one.
KeyRotation::Pending pendingKey(ReferenceDate madeAt, bool withProfiles) {
  auto pair = KeyRotation::newKeypair();
  KeyRotation::Pending p{pair.privateKey, pair.publicKey, madeAt, {}};
  if (withProfiles) p.profiles = {{"de-fra-1", profileFor("de-fra-1")}};
  return p;
}

// Each row gives a stored state, the force flag and the scripted answer, then the expected result,
// number of calls and state afterwards. Force overrides the age limit and a rest, but a ready key
// is still reported without a new call.
TEST_F(KeyRotationTest, PrepareScenarios) {
  // Which pending key the state holds afterwards.
  enum class Kind { none, initial, fresh };
  struct Case {
    const char* name;
    // Takes the fixture as an argument because the stored times are offsets from its `now`.
    std::function<std::optional<KeyRotation>(const KeyRotationTest&)> stored;
    bool force;
    Answer answer;
    bool result;
    std::size_t calls;
    Kind pending;
    std::size_t profiles;            // of the pending key afterwards
    std::optional<double> keyMadeAt;  // offsets from now
    std::optional<double> restUntil;
  };
  auto state = [](std::optional<double> keyMadeAt, std::optional<double> restUntil,
                  std::optional<std::pair<double, bool>> pending = std::nullopt) {
    // Captures by value, since the returned function outlives the arguments of this call.
    return [=](const KeyRotationTest& t) -> std::optional<KeyRotation> {
      KeyRotation s;
      if (keyMadeAt) s.keyMadeAt = t.at(*keyMadeAt);
      if (restUntil) s.restUntil = t.at(*restUntil);
      if (pending) s.pending = pendingKey(t.at(pending->first), pending->second);
      return s;
    };
  };
  auto none = [](const KeyRotationTest&) -> std::optional<KeyRotation> { return std::nullopt; };
  // In seconds: a key is due at one day, a pending key may be used for 20 hours, and a refusal
  // rests the rotation for 6 hours.
  const double day = 86400, stale = 72000, rest = 21600;
  // The rows sit on both sides of each limit. An age of 86399 s is too young and 86400 s is due; a
  // pending key of 72000 s is sent again and one of 72001 s is replaced; a rest that ends exactly
  // now no longer holds.
  const Case cases[] = {
      {"first check starts the clock", none, false, Answer::profiles, false, 0, Kind::none, 0, 0.0, {}},
      {"first check forced sends", none, true, Answer::profiles, true, 1, Kind::fresh, 2, 0.0, {}},
      {"one second short of a day", state(-(day - 1), {}), false, Answer::profiles, false, 0, Kind::none, 0, -(day - 1), {}},
      {"a day old: sent, ready", state(-day, {}), false, Answer::profiles, true, 1, Kind::fresh, 2, -day, {}},
      {"resting: not due", state(-3 * day, 1.0), false, Answer::profiles, false, 0, Kind::none, 0, -3 * day, 1.0},
      {"resting but forced", state(-3 * day, 1.0), true, Answer::profiles, true, 1, Kind::fresh, 2, -3 * day, 1.0},
      {"rest ends at its instant", state(-3 * day, 0.0), false, Answer::profiles, true, 1, Kind::fresh, 2, -3 * day, 0.0},
      {"awaiting at the stale edge is re-sent", state(-day, {}, std::pair{-stale, false}), false, Answer::profiles,
       true, 1, Kind::initial, 2, -day, {}},
      {"stale pending dropped, fresh key sent", state(-day, {}, std::pair{-(stale + 1), false}), false,
       Answer::profiles, true, 1, Kind::fresh, 2, -day, {}},
      {"stale ready key dropped too", state(-day, {}, std::pair{-(stale + 1), true}), false, Answer::profiles, true, 1,
       Kind::fresh, 2, -day, {}},
      {"ready key: nothing to do unforced", state(-day, {}, std::pair{-10.0, true}), false, Answer::profiles, false, 0,
       Kind::initial, 1, -day, {}},
      {"ready key forced: ready without a call", state(-day, {}, std::pair{-10.0, true}), true, Answer::profiles, true,
       0, Kind::initial, 1, -day, {}},
      {"no profiles: key dropped, rest", state(-day, {}), false, Answer::noProfiles, false, 1, Kind::none, 0, -day,
       rest},
      {"no road (status 0): kept for later", state(-day, {}), false, Answer::unreachable, false, 1, Kind::fresh, 0,
       -day, {}},
      {"refused: key kept, rest", state(-day, {}), false, Answer::refused, false, 1, Kind::fresh, 0, -day, rest},
      {"broken reply: key kept, rest", state(-day, {}), false, Answer::broken, false, 1, Kind::fresh, 0, -day, rest},
      {"resting awaiting key waits", state(-day, 5.0, std::pair{-10.0, false}), false, Answer::profiles, false, 0,
       Kind::initial, 0, -day, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row left behind; the rows without a stored state rely on the entry
    // being absent.
    keychain.remove(Keychain::Key::rotationState);
    api.sent.clear();
    api.answer = c.answer;
    const auto initial = c.stored(*this);
    if (initial) initial->save(keychain);

    EXPECT_EQ(prepare(c.force, "wifi"), c.result);

    const KeyRotation after = KeyRotation::load(keychain);
    ASSERT_EQ(api.sent.size(), c.calls);
    if (c.calls) {
      EXPECT_EQ(api.sent[0].current, currentPublic);
      EXPECT_EQ(api.sent[0].network, "wifi");
      ASSERT_TRUE(after.pending || c.pending == Kind::none);
      if (after.pending) {
        // The key that was sent must be the stored one, because its private half is kept there.
        // Otherwise the service would know a public key that the device cannot use.
        EXPECT_EQ(api.sent[0].fresh, after.pending->publicKey);
      }
    }
    switch (c.pending) {
      case Kind::none:
        EXPECT_FALSE(after.pending);
        break;
      case Kind::initial:
        ASSERT_TRUE(after.pending);
        EXPECT_EQ(after.pending->publicKey, initial->pending->publicKey);
        // Sending a key again does not make it younger; its 20 hours still count from when it was
        // made.
        EXPECT_EQ(after.pending->madeAt, initial->pending->madeAt);
        break;
      case Kind::fresh:
        ASSERT_TRUE(after.pending);
        // A fresh key must differ from the stale one it replaces, not merely carry a new time.
        if (initial && initial->pending) {
          EXPECT_NE(after.pending->publicKey, initial->pending->publicKey);
        }
        EXPECT_EQ(after.pending->madeAt, at(0));
        EXPECT_EQ(KeyRotation::publicKey(after.pending->privateKey), after.pending->publicKey);
        break;
    }
    if (after.pending) {
      EXPECT_EQ(after.pending->profiles.size(), c.profiles);
    }
    // A check sets this time only when none was stored, as in the first two rows. Sending a key
    // leaves it alone, because the current key stays in use until promotion.
    EXPECT_EQ(after.keyMadeAt, c.keyMadeAt ? std::optional(at(*c.keyMadeAt)) : std::nullopt);
    // A forced success does not clear an old rest: the row that starts with 1.0 also ends with it.
    EXPECT_EQ(after.restUntil, c.restUntil ? std::optional(at(*c.restUntil)) : std::nullopt);
  }
}

// While the call is in progress, the state is changed as another part of the app would change it.
// The reply then belongs to a key that is no longer pending, so the check must return false and
// leave the newer state exactly as stored.
TEST_F(KeyRotationTest, LateAnswerForAReplacedOrDroppedKeyIsIgnored) {
  struct Case {
    const char* name;
    std::function<void(KeyRotation&)> meanwhile;
  };
  const Case cases[] = {
      {"replaced by a newer key", [&](KeyRotation& s) { s.pending = pendingKey(at(1), false); }},
      {"dropped (rotation pending elsewhere)", [&](KeyRotation& s) { s.abort(0s, now); }},
      {"adopted key replaced by a ready one", [&](KeyRotation& s) { s.pending = pendingKey(at(1), true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRotation expected;
    // Loads, changes and saves through the keychain, so the check can notice the change only by
    // reading the state again after the call.
    api.during = [&] {
      KeyRotation s = KeyRotation::load(keychain);
      c.meanwhile(s);
      s.save(keychain);
      expected = s;
    };
    // Both replies would normally write: one adds profiles to the key, the other drops the key and
    // starts a rest. Neither may reach the newer state.
    for (Answer answer : {Answer::profiles, Answer::noProfiles}) {
      api.answer = answer;
      keychain.remove(Keychain::Key::rotationState);
      KeyRotation{at(-86400), std::nullopt, std::nullopt}.save(keychain);
      EXPECT_FALSE(prepare(false));
      EXPECT_EQ(KeyRotation::load(keychain), expected);
    }
  }
}

TEST_F(KeyRotationTest, NothingHappensWithoutTokenOrTunnelKeys) {
  for (auto missing : {Keychain::Key::refreshToken, Keychain::Key::tunnelPublicKey, Keychain::Key::tunnelPrivateKey}) {
    SetUp();
    keychain.remove(missing);
    // Forced, so that age or rest cannot be the reason for the refusal.
    EXPECT_FALSE(prepare(true));
    // Even the first-check clock is not started; the check ends before it stores a state.
    EXPECT_EQ(keychain.data(Keychain::Key::rotationState), std::nullopt);
  }
  EXPECT_TRUE(api.sent.empty());
}

TEST_F(KeyRotationTest, DayBoundariesInVirtualTime) {
  // The device keeps checking as the app is activated; time is the virtual clock's.
  auto check = [&] { return prepare(false, std::nullopt, clock.wallNow()); };
  const Time start = clock.wallNow();
  // This first check only records the start time, from which the day is counted.
  EXPECT_FALSE(check());
  clock.advance(86400s - 1s);
  EXPECT_FALSE(check());
  EXPECT_TRUE(api.sent.empty());
  clock.advance(1s);
  // An unreachable service leaves the key pending without a rest, so the next check may send it
  // again.
  api.answer = Answer::unreachable;
  EXPECT_FALSE(check());
  ASSERT_EQ(api.sent.size(), 1u);
  // The same key goes out again at the next check, until its service day (72000 s) is over.
  clock.advance(72000s);
  // The key is now exactly 72000 s old, the last moment at which it may still be sent.
  api.answer = Answer::refused;
  EXPECT_FALSE(check());
  ASSERT_EQ(api.sent.size(), 2u);
  EXPECT_EQ(api.sent[1].fresh, api.sent[0].fresh);
  // Refused: rests 21600 s; by then the key is stale and a new one is made.
  clock.advance(21599s);
  api.answer = Answer::profiles;
  EXPECT_FALSE(check());
  EXPECT_EQ(api.sent.size(), 2u);
  clock.advance(1s);
  // The rest has just ended, and the first key is 72000 + 21600 = 93600 s old, past its limit, so
  // a new one goes out.
  EXPECT_TRUE(check());
  ASSERT_EQ(api.sent.size(), 3u);
  EXPECT_NE(api.sent[2].fresh, api.sent[0].fresh);

  // Adopting restarts the clock: the next rotation is a day after the promotion.
  KeyRotation s = KeyRotation::load(keychain);
  const auto adopted = s.promote(clock.wallNow());
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->profiles.size(), 2u);
  s.save(keychain);
  // Promotion clears the pending key and the rest and sets the key time to now.
  EXPECT_EQ(KeyRotation::load(keychain), (KeyRotation{ReferenceDate::from(clock.wallNow()), std::nullopt, std::nullopt}));
  const std::string idle = json::encode(KeyRotation::load(keychain));
  EXPECT_TRUE(idle.starts_with(R"({"keyMadeAt":)")) << idle;
  // A single JSON member needs no comma, so finding one would mean that an empty field was written
  // out.
  EXPECT_EQ(idle.find(','), std::string::npos) << "an idle state holds nothing else: " << idle;
  clock.advance(86399s);
  EXPECT_FALSE(check());
  clock.advance(1s);
  EXPECT_TRUE(check());
  EXPECT_EQ(api.sent.size(), 4u);
  // The steps add up to 86400 + 72000 + 21600 + 86400 = 266400 s, more than three days (259200 s),
  // so the clock really did move through all of them.
  EXPECT_GT(clock.wallNow() - start, 3 * 86400s);
}

TEST_F(KeyRotationTest, CancelledCheckChangesNothingMore) {
  KeyRotation{at(-86400), std::nullopt, std::nullopt}.save(keychain);
  asio::cancellation_signal cancel;
  std::exception_ptr outcome;
  bool done = false;
  // Nothing advances the virtual clock in this test, so the call stays suspended here until it is
  // cancelled.
  api.delay = 2s;
  asio::co_spawn(ctx, KeyRotationService::prepareIfDue(env, api, keychain, std::nullopt, false, now),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, bool) {
                   outcome = e;
                   done = true;
                 }));
  // Until the call is on the wire (after the keychain work on the pool), then cancel it there.
  for (int i = 0; i < 1000 && api.sent.empty(); ++i) {
    if (ctx.run_one_for(std::chrono::seconds(20)) == 0) break;
  }
  ASSERT_EQ(api.sent.size(), 1u);
  // A coroutine started with co_spawn reacts to terminal cancellation by default, and the signal
  // ends the wait inside the fake call.
  cancel.emit(asio::cancellation_type::terminal);
  for (int i = 0; i < 1000 && !done; ++i) {
    if (ctx.run_one_for(std::chrono::seconds(20)) == 0) break;
  }
  ASSERT_TRUE(done);
  ASSERT_TRUE(outcome);
  EXPECT_THROW(std::rethrow_exception(outcome), boost::system::system_error);
  const KeyRotation after = KeyRotation::load(keychain);
  // The key was stored before the call went out, so it survives the cancellation and can be sent
  // again later.
  ASSERT_TRUE(after.pending);
  EXPECT_EQ(after.pending->publicKey, api.sent[0].fresh);
  EXPECT_FALSE(after.restUntil) << "a cancelled call is no refusal";
}

// Two checks at once, each through a store of its own over the same files (as the app and a second
// process would hold them): the first makes and stores the pending key, the second finds it (waiting
// for the answer, or already answered), and the service never sees a second new key.
TEST(KeyRotationRace, TwoChecksAtOnceSendTheSameNewKey) {
  const std::string currentPublic = "Y3VycmVudC1wdWJsaWMta2V5LTMyLWJ5dGVzLi4uLi4=";
  // Repeated because the threads interleave differently each time; one round might not make the
  // two checks overlap.
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    test::TempDir dir;
    // Each call builds a separate store object over the same directory, so the checks share only
    // the files, not memory.
    auto openStore = [&] {
      return Keychain{"wren-test", std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
    };
    const Time now = Time{VirtualClock::defaultWallStart};
    {
      // The scope closes this store before the threads start; they find the state on disk.
      Keychain keychain = openStore();
      keychain.set(std::optional<std::string>("refresh"), Keychain::Key::refreshToken);
      keychain.set(std::optional<std::string>(currentPublic), Keychain::Key::tunnelPublicKey);
      keychain.set(std::optional<std::string>("cHJpdmF0ZQ=="), Keychain::Key::tunnelPrivateKey);
      KeyRotation{ReferenceDate{ReferenceDate::from(now).seconds - 86400}, std::nullopt, std::nullopt}.save(keychain);
    }
    std::latch go(2);
    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed.
    std::string sent[2];
    auto check = [&](int i) {
      asio::io_context ctx;
      VirtualClock clock{ctx};
      test::TestEnvironment seams{clock};
      FakeRotationApi api{clock};
      Keychain keychain = openStore();
      std::optional<bool> done;
      std::exception_ptr error;
      asio::co_spawn(ctx, KeyRotationService::prepareIfDue(seams.env, api, keychain, std::nullopt, false, now),
                     [&](std::exception_ptr e, bool r) {
                       error = e;
                       done = r;
                     });
      // Both threads finish their setup and queue the check first; the latch then lets them run it
      // at nearly the same moment.
      go.arrive_and_wait();
      for (int step = 0; step < 1000 && !done; ++step) {
        if (ctx.run_one_for(std::chrono::seconds(20)) == 0) break;
      }
      EXPECT_TRUE(done) << "check " << i << " did not end";
      EXPECT_FALSE(error) << "check " << i << " failed";
      // A check that starts after the other has stored the service's answer finds the key ready
      // and sends nothing.
      EXPECT_LE(api.sent.size(), 1u) << "check " << i;
      if (!api.sent.empty()) sent[i] = api.sent[0].fresh;
    };
    std::thread first(check, 0);
    std::thread second(check, 1);
    first.join();
    second.join();
    // At least one check must have sent a key, or the comparison below would pass without testing
    // anything.
    ASSERT_FALSE(sent[0].empty() && sent[1].empty()) << "no key was sent";
    const KeyRotation stored = KeyRotation::load(openStore());
    ASSERT_TRUE(stored.pending);
    // Every key the service saw is the one pending key.
    for (const auto& key : sent) {
      if (!key.empty()) {
        EXPECT_EQ(key, stored.pending->publicKey);
      }
    }
    EXPECT_EQ(stored.pending->profiles.size(), 2u);
  }
}

TEST_F(KeyRotationTest, StateRulesAtTheirEdges) {
  // The pending key is exactly 72000 s old, so one second more turns it stale and ends its trial.
  KeyRotation s{at(-86400), pendingKey(at(-72000), true), std::nullopt};
  EXPECT_FALSE(s.isStale(now));
  ASSERT_TRUE(s.trial("de-fra-1", false, now));
  EXPECT_EQ(s.trial("de-fra-1", false, now)->privateKey, s.pending->privateKey);
  EXPECT_EQ(s.trial("de-fra-1", false, now)->profile, profileFor("de-fra-1"));
  EXPECT_FALSE(s.trial("de-fra-1", true, now)) << "not while the tunnel is up";
  EXPECT_FALSE(s.trial("xx-yyy-9", false, now));
  EXPECT_TRUE(s.isStale(now + 1s));
  EXPECT_FALSE(s.trial("de-fra-1", false, now + 1s));
  EXPECT_FALSE(s.due(now, true)) << "a pending key blocks a new rotation";
  EXPECT_FALSE(s.awaiting(now)) << "it has its profiles";

  KeyRotation bare{at(-86400), std::nullopt, std::nullopt};
  EXPECT_TRUE(bare.due(now, true));
  EXPECT_FALSE(bare.due(now, false));
  // Without a stored key time there is no age to measure, so even a date far ahead is not due.
  EXPECT_FALSE(KeyRotation{}.due(now + 1000 * 86400s, true)) << "no clock, no rotation";

  // abort: rest 0 keeps an existing rest, a positive rest replaces it.
  KeyRotation r{at(-86400), pendingKey(at(-5), false), at(100)};
  // Copied before the first abort, which empties the pending key; the copy supplies the expected
  // return value and the start for the second case.
  KeyRotation copy = r;
  EXPECT_EQ(r.abort(0s, now), copy.pending->publicKey);
  EXPECT_EQ(r.restUntil, at(100));
  // With no key left to drop, abort returns nothing.
  EXPECT_FALSE(r.abort(0s, now));
  copy.abort(21600s, now);
  EXPECT_EQ(copy.restUntil, at(21600));
  EXPECT_FALSE(copy.pending);

  // promote: only a key with profiles.
  KeyRotation waiting{at(-86400), pendingKey(at(-5), false), at(100)};
  const KeyRotation before = waiting;
  EXPECT_FALSE(waiting.promote(now));
  EXPECT_EQ(waiting, before);
  // A refusal replaces the earlier rest of 100 s with the full 21600 s and keeps the key for
  // another try.
  waiting.refused(now);
  EXPECT_EQ(waiting.restUntil, at(21600));
  EXPECT_TRUE(waiting.pending);
}

TEST_F(KeyRotationTest, StoredFormRoundTripsAndRefusesWrongTypes) {
  const KeyRotation full{at(-86400.25), pendingKey(at(-3.5), true), at(21600)};
  full.save(keychain);
  EXPECT_EQ(KeyRotation::load(keychain), full);

  struct Case {
    const char* text;
    bool readable;
  };
  // Null members read like missing ones, but one member of the wrong type, or a pending key
  // without its profiles, makes the whole text unreadable. load() then gives an empty state
  // instead of throwing.
  const Case cases[] = {
      {R"({})", true},
      {R"({"keyMadeAt":null,"pending":null,"restUntil":null})", true},
      {R"({"keyMadeAt":788918400.5})", true},
      {R"({"keyMadeAt":"yesterday"})", false},
      {R"({"keyMadeAt":1,"pending":{"privateKey":"a","publicKey":"b","madeAt":2}})", false},
      {R"([])", false},
      {R"(not json)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    keychain.set(std::optional<std::string>(c.text), Keychain::Key::rotationState);
    const KeyRotation s = KeyRotation::load(keychain);
    if (c.readable) {
      EXPECT_EQ(s, json::decode<KeyRotation>(c.text));
    } else {
      EXPECT_EQ(s, KeyRotation{});
    }
  }
  EXPECT_EQ(json::encode(KeyRotation{at(0), std::nullopt, at(5)}).find("pending"), std::string::npos);
}

TEST(KeyRotationKeys, KeypairAndPublicKeyFollowX25519) {
  // RFC 7748 section 6.1, Alice.
  EXPECT_EQ(KeyRotation::publicKey(base64::encode(*hex::decode(
                "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"))),
            base64::encode(*hex::decode("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a")));
  // Unusable input gives an empty string, not an exception. That includes valid base64 of the
  // wrong length: "AAAA" holds three bytes, not 32.
  for (const char* bad : {"", "not base64!", "AAAA", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ=="}) {
    EXPECT_EQ(KeyRotation::publicKey(bad), "") << bad;
  }
  for (int i = 0; i < 8; ++i) {
    const auto pair = KeyRotation::newKeypair();
    const auto raw = base64::decode(pair.privateKey);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 32u);
    // X25519 clears the three lowest bits of a private key, and the stored key has them cleared
    // already. A random byte would pass by chance one time in eight, hence the repeated pairs.
    EXPECT_EQ((*raw)[0] & 0x07, 0);
    EXPECT_EQ(pair.publicKey, KeyRotation::publicKey(pair.privateKey));
    EXPECT_EQ(base64::decode(pair.publicKey)->size(), 32u);
  }
}

TEST(KeyRotationTell, FollowUpRunsAfterItsDelaysAndRetriesOnce) {
  asio::io_context ctx;
  VirtualClock clock{ctx};
  test::SeededRandom random{5};
  test::TestEnvironment seams{clock, random};
  struct Case {
    const char* name;
    int failures;
    std::vector<std::chrono::seconds> callTimes;
  };
  // The first call comes after 5 s and the single retry 30 s later, at 35 s. Five scripted
  // failures still give two calls, which shows that there is no third attempt.
  const Case cases[] = {
      {"succeeds at once", 0, {5s}},
      {"one failure, one retry", 1, {5s, 35s}},
      {"second failure is dropped", 5, {5s, 35s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskSet background(ctx.get_executor());
    // The clock is shared by the cases and keeps running, so call times are measured from the
    // start of each case.
    const auto start = clock.monoNow();
    auto times = std::make_shared<std::vector<std::chrono::seconds>>();
    auto failures = std::make_shared<int>(c.failures);
    KeyRotationService::tell(background, seams.env, [&clock, start, times, failures]() -> asio::awaitable<void> {
      times->push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.monoNow() - start));
      // The counter is compared before it drops: with one failure the first call sees 1 and
      // throws, and the retry sees 0 and succeeds.
      if ((*failures)-- > 0) throw ApiError(500, "http_500", "down");
      co_return;
    });
    EXPECT_TRUE(clock.runUntilQuiet());
    EXPECT_EQ(*times, c.callTimes);
    EXPECT_EQ(background.size(), 0u);
  }
}

TEST(KeyRotationTell, OwnerGoingAwayEndsTheWait) {
  asio::io_context ctx;
  VirtualClock clock{ctx};
  test::SeededRandom random{5};
  test::TestEnvironment seams{clock, random};
  auto calls = std::make_shared<int>(0);
  {
    TaskSet background(ctx.get_executor());
    KeyRotationService::tell(background, seams.env, [calls]() -> asio::awaitable<void> {
      ++*calls;
      co_return;
    });
    // One second short of the first call, so the task is still waiting when its owner is destroyed
    // at the end of this scope.
    clock.advance(4s);
    EXPECT_EQ(background.size(), 1u);
  }
  // Runs whatever the destroyed owner left queued; the call must not happen and no timer may
  // remain.
  clock.runUntilQuiet();
  EXPECT_EQ(*calls, 0);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
}  // namespace keyRotationTest
}  // namespace wren
