// The recorder over its three stores: what each operation books, the walk's attempt count, report
// batches and their removal, unreadable stores, and many threads (and two recorders sharing one
// keychain, as the app and the tunnel provider do) recording at once without losing a count.

#include "core/telemetry/RoadRecorder.h"

#include <gtest/gtest.h>

#include "core/telemetry/RoadReportPrint.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/random/Random.h"
#include "platform/settings/SettingsStore.h"
#include "support/SeededRandom.h"
#include "support/TempDir.h"

namespace wren {
namespace roadRecorderTest {
namespace {

using namespace std::chrono_literals;
using RoadReport::Entry;
using RoadReport::Road;

// Exactly on an hour (490896 * 3600), so anything booked less than 3600 s later still falls in
// hour `H`.
constexpr double t0 = 1767225600;  // hour 490896
constexpr std::int64_t H = 490896;

// The cast cuts toward zero at the clock's own tick; half seconds must survive it, as one test
// asks half a second before the send time.
RoadReport::Time at(double unixSeconds) {
  return RoadReport::Time(
      std::chrono::duration_cast<RoadReport::Time::duration>(std::chrono::duration<double>(unixSeconds)));
}

// Every draw gives the same 64-bit word: 0 draws 0.0, 2^53 draws 1.0, 2^52 draws 0.5.
class FixedRandom final : public Random {
 public:
  explicit FixedRandom(std::uint64_t word) : word_(word) {}
  void fill(std::span<std::uint8_t> out) override {
    // Writes the word most significant byte first and repeats it every 8 bytes. 2^52 comes out as
    // 00 10 00 00 00 00 00 00.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(word_ >> (56 - 8 * (i % 8)));
  }

 private:
  std::uint64_t word_;
};

// Points the settings stores at `dir` for its lifetime.
class ConfigHome {
 public:
  explicit ConfigHome(const std::filesystem::path& dir) {
    // Copied into a string at once, because the pointer from `getenv` may no longer be valid after
    // the `setenv` below.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigHome() {
    // A variable that was unset before is unset again rather than left empty, so later tests in
    // the process see the environment they would have seen anyway.
    if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  // A copy would restore the variable a second time, possibly while another instance still relies
  // on its own value.
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Each call builds a new store object over the same `keychain.json`, so two calls with one
// directory give two independent handles on one file.
Keychain fileKeychain(const std::filesystem::path& dir) {
  return Keychain("wren-test", std::make_shared<FileSecretStore>(dir, "keychain.json", [](std::string_view) {}));
}

// The recorder is built from the members above it, so `keychain`, `half` and `kind` must stay
// declared before it.
class RoadRecorderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Keychain keychain = fileKeychain(dir.path());
  // A draw of 0.5 puts each random delay at the middle of its 0 to 1800 s spread, hence the 900 in
  // the expected send times.
  FixedRandom half{std::uint64_t{1} << 52};
  std::string kind = "wifi";
  // The network kind is read through `this` when the recorder asks for it, so a test can change
  // `kind` between recordings.
  RoadRecorder recorder{RoadStore::keychain(keychain), [this] { return kind; }, half};
  const RoadReport::Time now = at(t0 + 60);

  // Reads the raw item past the recorder, to tell an absent ledger from an empty one and to
  // compare bytes before and after a call.
  std::optional<Bytes> stored() const { return keychain.data(Keychain::Key::roadLedger); }
};

TEST_F(RoadRecorderTest, OkAndFailBookEntriesWithTheNetworkWord) {
  const std::pair<std::string, std::string> kinds[] = {{"wifi", "wifi"}, {"cell", "other"}, {"wired", "other"},
                                                       {"other", "other"}, {"", "other"}};
  // Four of the five kinds fold into the word "other", so their bookings share a key and add up to
  // 4, while "wifi" stays at 1. The unlisted error "made_up" is likewise booked as "other".
  for (const auto& [k, word] : kinds) {
    kind = k;
    recorder.ok(Road::apiCf, 0.4, now);
    recorder.fail(Road::apiRelay, "made_up", now);
  }
  const std::vector<Entry> expected = {{"api_cf", true, "", "lt1s", "wifi", "", H, 1},
                                       {"api_relay", false, "other", "", "wifi", "", H, 1},
                                       {"api_cf", true, "", "lt1s", "other", "", H, 4},
                                       {"api_relay", false, "other", "", "other", "", H, 4}};
  const auto ledger = recorder.ledger();
  EXPECT_EQ(ledger.entries, expected);
  EXPECT_EQ(ledger.nextSendAt, t0 + 60 + 900);  // the first record, with the draw 0.5
  EXPECT_EQ(recorder.walkFails(), 0);             // API roads never count towards the walk
}

TEST_F(RoadRecorderTest, TunnelRoadsCountTheWalksAttempts) {
  // `road` has no effect on a `start` step; `walkFailsAfter` is checked after each step, whatever
  // its kind.
  struct Step {
    enum { ok, fail, start } what;
    Road road;
    int walkFailsAfter;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> buckets;  // the tries records booked, in order
  };
  // A tunnel success books the number of attempts, which is the failures so far plus one, and sets
  // the count back to 0. Two failures then a success make 3, bucket "3-5"; five failures make 6,
  // bucket "6+", and a further success straight after makes 1. Failures alone book no tries
  // record.
  const Case cases[] = {
      {"two failures then a relay",
       {{Step::fail, Road::vpnUdp, 1}, {Step::fail, Road::vpnUdp, 2}, {Step::ok, Road::vpnRelay, 0}},
       {"3-5"}},
      {"success at once after a new walk", {{Step::fail, Road::vpnUdp, 1}, {Step::start, Road::vpnUdp, 0},
                                            {Step::ok, Road::vpnUdp, 0}},
       {"1"}},
      {"one failure", {{Step::fail, Road::vpnDoor, 1}, {Step::ok, Road::vpnDoor, 0}}, {"2"}},
      {"API roads in between change nothing",
       {{Step::fail, Road::vpnUdp, 1}, {Step::fail, Road::apiCf, 1}, {Step::ok, Road::apiEdge, 1},
        {Step::ok, Road::vpnUdp, 0}},
       {"2"}},
      {"closed by us is no failure", {{Step::fail, Road::vpnUdp, 1}, {Step::fail, Road::vpnRelay, 2}}, {}},
      {"six and more", {{Step::fail, Road::vpnUdp, 1}, {Step::fail, Road::vpnUdp, 2}, {Step::fail, Road::vpnUdp, 3},
                        {Step::fail, Road::vpnUdp, 4}, {Step::fail, Road::vpnUdp, 5}, {Step::ok, Road::vpnX443, 0},
                        {Step::ok, Road::vpnX443, 0}},
       {"6+", "1"}},
  };
  for (const auto& c : cases) {
    // A new directory, keychain and recorder for each case, so neither stored counts nor the
    // walk's count carry over.
    test::TempDir d;
    Keychain k = fileKeychain(d.path());
    RoadRecorder r(RoadStore::keychain(k), [] { return "wifi"; }, half);
    int i = 0;
    for (const auto& s : c.steps) {
      if (s.what == Step::ok) r.ok(s.road, 2, now);
      if (s.what == Step::fail) r.fail(s.road, "timeout", now);
      if (s.what == Step::start) r.startWalk();
      EXPECT_EQ(r.walkFails(), s.walkFailsAfter) << c.name << " step " << i++;
    }
    // The extra check is picked by the case's name, so a change to that text must be made in both
    // places or the check is silently skipped.
    if (std::string_view(c.name) == "closed by us is no failure") {
      // The ledger already holds two failures here, so equal bytes mean the call neither booked an
      // entry nor rewrote the record in another form.
      const auto before = k.data(Keychain::Key::roadLedger);
      r.fail(Road::vpnUdp, RoadReport::closedByUs, now);
      EXPECT_EQ(r.walkFails(), 2) << c.name;
      EXPECT_EQ(k.data(Keychain::Key::roadLedger), before) << c.name;
    }
    std::vector<std::string> buckets;
    for (const auto& t : r.ledger().tries) {
      EXPECT_EQ(t.net, "wifi");
      EXPECT_FALSE(t.cc);
      // Equal tries are merged into one record with a count, so each is unrolled `n` times to
      // compare with the plain list of expected buckets.
      for (std::int64_t n = 0; n < t.n; ++n) buckets.push_back(t.b);
    }
    EXPECT_EQ(buckets, c.buckets) << c.name;
  }
}

TEST_F(RoadRecorderTest, ClosedByUsOnAFreshStoreWritesNothing) {
  recorder.fail(Road::apiCf, RoadReport::closedByUs, now);
  // The item must stay absent; an empty ledger written here would fail the check.
  EXPECT_FALSE(stored());
}

TEST_F(RoadRecorderTest, TakeReportCutsADueBatchAndTheCountsLeaveOnlyWhenSent) {
  // Not due: nothing returned, and the stored bytes (with an out-of-window record) stay as they were.
  recorder.ok(Road::apiCf, 1, now);
  // The `ok` above set the send time to `now` + 900, so `now` is too early. The entry from `H` -
  // 60 is bait: a report that pruned old records and saved them before checking the send time
  // would change the bytes.
  auto early = recorder.ledger();
  early.entries.push_back({"api_cf", true, "", "", "wifi", "", H - 60, 1});
  keychain.set(early.encode(), Keychain::Key::roadLedger);
  const auto before = stored();
  EXPECT_FALSE(recorder.takeReport(now));
  EXPECT_EQ(stored(), before);

  // A due ledger of 75 distinct entries.
  RoadReport::Ledger ledger;
  // The `c1`, `c2`... field keeps the keys distinct. Entry 0 leaves it empty and sits in hour `H`
  // with a count of 1, which is the very key that `fail(Road::apiCf, "timeout", now)` books
  // further down. The other hours reach back to `H` - 39.
  for (int i = 0; i < 75; ++i)
    ledger.entries.push_back({"api_cf", false, "timeout", "", "wifi", i ? "c" + std::to_string(i) : "", H - i % 40, 1 + i % 3});
  // A minute before `now`, so the ledger is already due.
  ledger.nextSendAt = t0;
  keychain.set(ledger.encode(), Keychain::Key::roadLedger);
  auto batch = recorder.takeReport(now);
  ASSERT_TRUE(batch);
  // One report takes the first 60 entries in ledger order and leaves the remaining 15 for a later
  // one.
  EXPECT_EQ(batch->roads, std::vector<Entry>(ledger.entries.begin(), ledger.entries.begin() + 60));
  EXPECT_EQ(recorder.ledger().entries, ledger.entries);  // the counts stay until they are sent
  // The cut itself moves the send time: three hours plus half of the 1800 s spread, whether or not
  // the report is ever delivered.
  EXPECT_EQ(recorder.ledger().nextSendAt, t0 + 60 + 10800 + 900);

  // Not sent: not due again until the new send time, and then the same counts come again.
  EXPECT_FALSE(recorder.takeReport(at(t0 + 60 + 11699.5)));
  // Lands on entry 0, taking it from 1 to 2 while the first batch still holds 1.
  recorder.fail(Road::apiCf, "timeout", now);  // the first entry grows between the cut and the acceptance
  auto again = recorder.takeReport(at(t0 + 60 + 11700));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->roads.front().n, batch->roads.front().n + 1);
  EXPECT_EQ(std::vector<Entry>(again->roads.begin() + 1, again->roads.end()),
            std::vector<Entry>(batch->roads.begin() + 1, batch->roads.end()));

  // The first batch is confirmed although a second has been cut since. `sent` subtracts the
  // batch's counts by key and drops what reaches 0: entry 0 keeps 2 - 1 = 1, so a failure booked
  // in between is not lost.
  recorder.sent(*batch);
  const auto left = recorder.ledger();
  ASSERT_EQ(left.entries.size(), 16u);  // the 15 never sent, and the one that grew keeps its difference
  EXPECT_EQ(left.entries.front().key(), batch->roads.front().key());
  EXPECT_EQ(left.entries.front().n, 1);
  EXPECT_EQ(std::vector<Entry>(left.entries.begin() + 1, left.entries.end()),
            std::vector<Entry>(ledger.entries.begin() + 60, ledger.entries.end()));
}

TEST_F(RoadRecorderTest, SendTimeAfterATakenReportLiesThreeToThreeAndAHalfHoursAhead) {
  // A fixed seed makes the run repeatable, and sharing the source across the 20 rounds gives each
  // recorder different draws.
  test::SeededRandom seeded(7);
  for (int i = 0; i < 20; ++i) {
    RoadRecorder r(RoadStore::memory(), [] { return "wifi"; }, seeded);
    r.fail(Road::apiEdge, "tls", now);
    const double first = *r.ledger().nextSendAt;
    EXPECT_GE(first, t0 + 60);
    EXPECT_LE(first, t0 + 60 + 1800);
    // 1800 s is the longest possible first delay, so the report is due whatever was drawn. Being
    // due includes the exact send time.
    ASSERT_TRUE(r.takeReport(at(t0 + 60 + 1800)));
    const double next = *r.ledger().nextSendAt - (t0 + 60 + 1800);
    EXPECT_GE(next, 10800);
    EXPECT_LE(next, 12600);
  }
}

TEST_F(RoadRecorderTest, SentBatchRemovesEveryListButKeepsTheRaceGroupAndSendTime) {
  recorder.funnel("sign_in", now);
  // The country goes in as "DE" and is expected back as "de", so differing case cannot split one
  // country into two records.
  recorder.reach("DE", "ok", "direct", 51820, "de", now);
  // The empty string is expected back as an absent value, the same as the `std::nullopt` after it.
  recorder.health(Road::vpnRelay, "r.example:443", "slow", "", std::nullopt, now);
  // One call feeds two lists: the entry for the road and, as this is a tunnel road, a tries record
  // in bucket "1".
  recorder.ok(Road::vpnRelay, 5, now);
  recorder.setRaceGroup(7);
  // Exactly the first send time, 900 s after the first record, and still within hour `H`.
  auto batch = recorder.takeReport(at(t0 + 60 + 900));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->funnel, (std::vector<RoadReport::Funnel>{{"sign_in", H, 1}}));
  EXPECT_EQ(batch->reach, (std::vector<RoadReport::Reach>{{"de", "ok", "direct", 51820, "wifi", "de", H, 1}}));
  EXPECT_EQ(batch->health, (std::vector<RoadReport::Health>{
                               {"vpn_relay", "r.example:443", "slow", std::nullopt, "wifi", std::nullopt, H, 1}}));
  EXPECT_EQ(batch->tries, (std::vector<RoadReport::Tries>{{"1", "wifi", std::nullopt, H, 1}}));
  EXPECT_EQ(batch->raceGroup, 7);
  // Read after the cut, which has already moved it, so the later comparison shows that `sent`
  // leaves it alone.
  const double sendAt = *recorder.ledger().nextSendAt;
  recorder.sent(*batch);
  const auto left = recorder.ledger();
  // The leftovers are packed into a batch without a race group, so that one `isEmpty` call covers
  // the five lists.
  EXPECT_TRUE(RoadRecorder::Batch({left.entries, left.reach, left.funnel, left.health, left.tries, {}}).isEmpty());
  EXPECT_EQ(left.raceGroup, 7);
  EXPECT_EQ(left.nextSendAt, sendAt);

  recorder.setRaceGroup(std::nullopt);
  EXPECT_FALSE(recorder.ledger().raceGroup);
}

// Queued events touch no store until written; meanwhile the ledger and a report count them, and a
// store that cannot be read keeps them queued rather than losing them.
TEST_F(RoadRecorderTest, QueuedFunnelEventsAreCountedBeforeAndAfterTheirWrite) {
  recorder.queueFunnel("sign_in", now);
  recorder.queueFunnel("first_connect", now);
  EXPECT_FALSE(stored());
  // The store is still untouched here, so these counts come from the queue being merged into the
  // ledger as it is read.
  EXPECT_EQ(recorder.ledger().funnel,
            (std::vector<RoadReport::Funnel>{{"sign_in", H, 1}, {"first_connect", H, 1}}));
  recorder.flushFunnel();
  ASSERT_TRUE(stored());
  EXPECT_EQ(RoadReport::Ledger::decode(*stored())->funnel.size(), 2u);
  EXPECT_EQ(recorder.ledger().funnel.size(), 2u);  // written once, not counted twice

  // This event is still queued when the report is cut; with the one written earlier it must give 1
  // + 1 = 2 in the batch.
  recorder.queueFunnel("sign_in", now);
  auto batch = recorder.takeReport(at(t0 + 60 + 1800));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->funnel, (std::vector<RoadReport::Funnel>{{"sign_in", H, 2}, {"first_connect", H, 1}}));

  // A store that cannot be read: `modify` never calls its change, and the event waits for a later write.
  bool readable = false;
  // Declared outside the store because both of its functions capture it by reference; it plays the
  // part of the disk.
  std::optional<Bytes> bytes;
  RoadStore flaky;
  flaky.load = [&] { return bytes; };
  flaky.modify = [&](const RoadStore::Change& fn) {
    // When the change returns nothing the old bytes stay, or empty bytes if there were none. While
    // `readable` is false the change is not run at all, so the recorder can tell that its event
    // was not written.
    if (readable) bytes = fn(bytes).value_or(bytes.value_or(Bytes{}));
  };
  RoadRecorder other{flaky, [] { return std::string("wifi"); }, half};
  other.queueFunnel("sign_in", now);
  // A flush that achieves nothing must leave the event in the queue; the second flush then writes
  // it exactly once.
  other.flushFunnel();
  EXPECT_FALSE(bytes);
  readable = true;
  other.flushFunnel();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(RoadReport::Ledger::decode(*bytes)->funnel, (std::vector<RoadReport::Funnel>{{"sign_in", H, 1}}));
}

TEST_F(RoadRecorderTest, EntriesOnlyBatchForms) {
  recorder.fail(Road::vpnUdp, "no_data", now);
  recorder.funnel("first_connect", now);
  auto entries = recorder.takeBatch(at(t0 + 60 + 900));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  // Confirming a plain list of entries touches that list alone, so the funnel count below is still
  // waiting for a full report.
  recorder.sent(*entries);
  EXPECT_TRUE(recorder.ledger().entries.empty());
  EXPECT_EQ(recorder.ledger().funnel.size(), 1u);
  // A waiting funnel count is not enough to produce an entries batch.
  EXPECT_FALSE(recorder.takeBatch(at(t0 + 60 + 900)));
}

TEST_F(RoadRecorderTest, UnreadableBytesReadAsEmptyAndTheFirstRecordingReplacesThem) {
  keychain.set(std::optional<std::string>("not json"), Keychain::Key::roadLedger);
  // Damaged bytes must not raise an error or block recording; they read as a ledger with no counts
  // and no send time, which is why the report below is not due.
  EXPECT_EQ(recorder.ledger(), RoadReport::Ledger{});
  EXPECT_FALSE(recorder.takeReport(now));
  EXPECT_EQ(keychain.string(Keychain::Key::roadLedger), "not json");  // a report not due writes nothing

  recorder.funnel("x", now);  // ignored name: the (empty) ledger is still written
  const auto empty = RoadReport::Ledger{}.encode();
  // Comparing with a default ledger also shows that an ignored event does not set a send time.
  EXPECT_EQ(stored(), empty);

  recorder.ok(Road::apiList, 12, now);
  ASSERT_EQ(recorder.ledger().entries.size(), 1u);
  EXPECT_EQ(recorder.ledger().entries[0].t, "10to30s");
  const auto bytes = stored();
  recorder.funnel("x", now);
  // With a readable ledger in place, an ignored event must change neither the counts nor the send
  // time.
  EXPECT_EQ(stored(), bytes);
}

// Many threads recording into one recorder: every count arrives, exactly, below the caps.
// File-backed stores write through to disk on every operation, so they get fewer rounds.
struct ThreadsCase {
  // Selects the backend by name in the test body and also serves as the suffix of the generated
  // test's name.
  const char* store;
  // At most 8, since each thread takes its own error word from a list of that length.
  int threads;
  // `threads` * `rounds` must stay below the entry cap of 100, or the shared count would stop
  // short of the expected product.
  int rounds;
};
class RoadRecorderThreadsTest : public ::testing::TestWithParam<ThreadsCase> {};

// Each round makes one booking that the threads share and two that belong to the thread alone. A
// lost update on the shared entry shows as a low total, and a whole ledger overwritten by a stale
// copy shows in the private counts too.
TEST_P(RoadRecorderThreadsTest, ManyThreadsGiveExactCounts) {
  test::TempDir dir;
  const std::string which = GetParam().store;
  const int threads = GetParam().threads;
  const int rounds = GetParam().rounds;
  // Held at test scope rather than inside the `if`, so the keychain lives as long as the store and
  // recorder made from it.
  std::optional<Keychain> keychain;
  RoadStore store;
  // Set before the first thread starts and restored after the last has been joined, because
  // changing the environment while other threads read it is not thread-safe.
  ConfigHome home(dir.path());
  if (which == "memory") store = RoadStore::memory();
  if (which == "keychain") store = RoadStore::keychain(*(keychain = fileKeychain(dir.path())));
  if (which == "settings") store = RoadStore::userDefaults("wren-test", std::string("group.wren-test"), "road_ledger");
  OpenSslRandom random;
  RoadRecorder recorder(store, [] { return "wifi"; }, random);

  // These must be words the recorder accepts; one it did not know would be booked as "other" and
  // not be found below.
  const std::string words[] = {"timeout", "refused", "reset", "tls", "dns", "http_429", "http_other", "stalled"};
  const auto now = at(t0 + 60);
  // A starting gate: each thread counts itself in and spins until the rest have arrived, so that
  // short runs overlap instead of finishing one after another.
  std::atomic<int> ready = 0;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ++ready;
      while (ready.load() < threads) std::this_thread::yield();
      for (int i = 0; i < rounds; ++i) {
        recorder.ok(Road::apiCf, 0.2, now);
        recorder.fail(Road::apiEdge, words[t], now);
        recorder.funnel(std::string("thread_") + char('a' + t), now);
      }
    });
  }
  for (auto& th : pool) th.join();
  const auto ledger = recorder.ledger();
  // One shared success entry plus one failure entry per thread.
  ASSERT_EQ(ledger.entries.size(), 1u + threads);
  // Sure to be first in the list: a thread books its `ok` before its `fail`, so the very first
  // booking of the run is this one. The key joins the fields with bars, and empty fields keep
  // their place.
  EXPECT_EQ(ledger.entries[0].key(), "api_cf|true||lt1s|wifi||490896");
  EXPECT_EQ(ledger.entries[0].n, threads * rounds);
  for (int t = 0; t < threads; ++t) {
    // The order in which the threads' first failures arrive varies between runs, so entries are
    // found by error word and not by index.
    auto it = std::find_if(ledger.entries.begin(), ledger.entries.end(), [&](const Entry& e) { return e.err == words[t]; });
    ASSERT_NE(it, ledger.entries.end()) << words[t];
    EXPECT_EQ(it->n, rounds) << words[t];
  }
  ASSERT_EQ(ledger.funnel.size(), static_cast<std::size_t>(threads));
  for (const auto& f : ledger.funnel) EXPECT_EQ(f.n, rounds) << f.e;
}

// 8 threads of 12 rounds put 96 on the shared entry: just below its cap of 100.
INSTANTIATE_TEST_SUITE_P(Stores, RoadRecorderThreadsTest,
                         ::testing::Values(ThreadsCase{"memory", 8, 12}, ThreadsCase{"keychain", 4, 6},
                                           ThreadsCase{"settings", 4, 6}),
                         [](const auto& info) { return std::string(info.param.store); });

// The app and the tunnel provider each own a recorder over the same keychain item. Each change is
// one read-modify-write under the keychain's inter-process lock, so neither loses the other's counts.
TEST(RoadRecorderSharedKeychainTest, TwoRecordersOnOneItemLoseNoCount) {
  test::TempDir dir;
  Keychain app = fileKeychain(dir.path());
  Keychain provider = fileKeychain(dir.path());  // a second store object, lock and descriptor
  OpenSslRandom random;
  RoadRecorder appRecorder(RoadStore::keychain(app), [] { return "wifi"; }, random);
  RoadRecorder providerRecorder(RoadStore::keychain(provider), [] { return "wifi"; }, random);
  const auto now = at(t0 + 60);
  // Below the cap of 100, so both counts can be compared exactly.
  constexpr int rounds = 20;
  std::thread a([&] {
    for (int i = 0; i < rounds; ++i) appRecorder.fail(Road::apiCf, "timeout", now);
  });
  std::thread b([&] {
    for (int i = 0; i < rounds; ++i) providerRecorder.fail(Road::vpnUdp, "no_data", now);
  });
  a.join();
  b.join();
  // Reading through one recorder is enough: both lists of counts must be in the shared item.
  const auto ledger = appRecorder.ledger();
  ASSERT_EQ(ledger.entries.size(), 2u);
  for (const auto& e : ledger.entries) EXPECT_EQ(e.n, rounds) << e.road;
  // The walk's count belongs to the recorder and not to the shared item. The provider's 20 tunnel
  // failures are in the ledger that both read, yet the app's count stays 0.
  EXPECT_EQ(providerRecorder.walkFails(), rounds);
  EXPECT_EQ(appRecorder.walkFails(), 0);
}

TEST(RoadStoreTest, SettingsStoreFallsBackToTheStandardFileAndSeesOtherWriters) {
  test::TempDir dir;
  ConfigHome home(dir.path());
  auto suite = RoadStore::userDefaults("wren-test", std::string("group.wren-test"), "ledger");
  auto standard = RoadStore::userDefaults("wren-test", std::nullopt, "ledger");
  // A group name that cannot be opened as a settings file; the store then works on the standard
  // file.
  auto unopenable = RoadStore::userDefaults("wren-test", std::string("../x"), "ledger");
  suite.save(toBytes("suite"));
  standard.save(toBytes("standard"));
  EXPECT_EQ(suite.load(), toBytes("suite"));
  // Gives the bytes saved through `standard` and not those of the suite, which shows where the
  // fallback leads.
  EXPECT_EQ(unopenable.load(), toBytes("standard"));
  // Pins the file layout: a group's settings lie in a file named after the group, beside
  // `defaults.json`, and a separate settings object can read them.
  EXPECT_EQ(SettingsStore(dir.path() / "wren-test" / "group.wren-test.json").getData("ledger"), toBytes("suite"));
  SettingsStore(dir.path() / "wren-test" / "defaults.json").set("ledger", toBytes("changed"));
  EXPECT_EQ(standard.load(), toBytes("changed"));  // opened afresh: another writer's bytes are seen

  auto memory = RoadStore::memory();
  // Copies of a memory store share one buffer, so what is saved through the copy is seen by the
  // original, while a further call to `memory()` starts empty.
  auto copy = memory;
  EXPECT_FALSE(memory.load());
  copy.save(toBytes("x"));
  EXPECT_EQ(memory.load(), toBytes("x"));
  EXPECT_FALSE(RoadStore::memory().load());
}

}  // namespace
}  // namespace roadRecorderTest
}  // namespace wren
