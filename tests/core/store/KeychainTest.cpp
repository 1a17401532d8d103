// One table of behaviour that every keychain back end must show. The file back end runs in the
// ordinary suite; the Secret Service back end runs the same tests inside a private D-Bus session
// with its own gnome-keyring (tests/support/with-keyring-session, a ctest entry of its own).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/store/Keychain.h"
#include "platform/fs/AtomicFile.h"
#include "support/TempDir.h"
#include "support/RealTime.h"

// POSIX leaves it to the program to declare this. It is handed to spawned tools and copied, with
// changes, for the later run of this binary.
extern char** environ;

namespace wren {
namespace keychainTest {
namespace {

using Backend = Keychain::Backend;
using Key = Keychain::Key;

// The keyring state of the private session this process runs in, if any.
std::string keyringSession() {
  // An unset variable gives an empty string, which matches none of the states tested for here:
  // "unlocked", "locked" and "none".
  const char* state = std::getenv("WREN_KEYRING_SESSION");
  return state ? state : "";
}
// A locked or missing keyring does not count, since the contract tests need one they can write to.
bool insideKeyringSession() {
  return keyringSession() == "unlocked";
}

// The back end a first run recorded beside the file store ("secret-service" or "file").
std::string recordedBackend(const std::filesystem::path& directory) {
  std::ifstream marker(directory / "keychain-backend");
  std::string word;
  // Reading a word drops the newline that ends the marker, and a missing file gives an empty
  // string.
  marker >> word;
  return word;
}

// The process id keeps names apart between test processes that share a keyring, and the counter
// keeps them apart within one process. Process 4242 gets "test.wren.keychain.4242.0", then one
// ending in ".1".
std::string uniqueService() {
  static std::atomic<int> counter{0};
  char pid[16], n[16];
  auto p = std::to_chars(pid, pid + sizeof pid, ::getpid()).ptr;
  auto q = std::to_chars(n, n + sizeof n, counter++).ptr;
  return "test.wren.keychain." + std::string(pid, p) + "." + std::string(n, q);
}

std::string decimal(long v) {
  char buf[24];
  // to_chars writes no terminator, so its end pointer gives the length.
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// An absent item counts as zero, so the first increment of a counter stores 1.
long parseDecimal(const std::optional<Bytes>& b) {
  long v = 0;
  if (b)
    std::from_chars(reinterpret_cast<const char*>(b->data()),
                    reinterpret_cast<const char*>(b->data()) + b->size(), v);
  return v;
}

// Runs its tests once for each back end given as the parameter. The open helpers force that back
// end, note the service name for cleanup and collect the reports, which should stay empty while
// operations succeed.
class KeychainContract : public ::testing::TestWithParam<Backend> {
 protected:
  void TearDown() override {
    if (GetParam() == Backend::secretService) {
      // Keyring items live outside the temporary directory and would outlast the test. Calling
      // open(s) here inserts a name that is already in the set, which leaves the loop's iterators
      // valid.
      for (auto& s : opened_) open(s).eraseEverythingThisAppCanReach();
    }
  }

  Keychain open(const std::string& service) {
    {
      // The concurrency test opens stores from several threads. The scope ends before
      // Keychain::open because a report made during the open takes the same mutex, and std::mutex
      // must not be locked twice by one thread.
      std::lock_guard lock(reportsMutex_);
      opened_.insert(service);
    }
    Keychain::Options o;
    o.service = service;
    // A directory per service, so that in the file back end two services have separate files,
    // while two opens of one service share a file.
    o.directory = dir_.path() / service;
    o.bound = std::chrono::milliseconds(5000);
    o.backend = GetParam();
    o.report = [this](std::string_view line) {
      std::lock_guard lock(reportsMutex_);
      reports_.emplace_back(line);
    };
    return Keychain::open(o);
  }
  Keychain open() { return open(service_); }

  std::vector<std::string> reports() {
    // Returns a copy made under the lock, so the caller can inspect it while other threads still
    // report.
    std::lock_guard lock(reportsMutex_);
    return reports_;
  }

  test::TempDir dir_;
  std::string service_ = uniqueService();
  std::set<std::string> opened_;
  std::mutex reportsMutex_;
  std::vector<std::string> reports_;
};

TEST_P(KeychainContract, ChosenBackendIsTheOneAskedFor) {
  EXPECT_EQ(open().dataProtectionAvailable(), GetParam() == Backend::secretService);
}

TEST_P(KeychainContract, ValuesRoundTripExactly) {
  struct Case {
    const char* what;
    Bytes value;
  };
  Bytes large(64 * 1024);
  // 131 is odd, so 256 consecutive steps reach each byte value once before the pattern repeats: 7,
  // 138, 13 and so on. A shifted or cut copy would not compare equal.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const Case cases[] = {
      {"empty", {}},
      {"text", toBytes("eyJhbGciOi.token-value_1")},
      {"nul and high bytes", {0x00, 0xff, 0x00, 0x80, 0x01, 0xfe}},
      {"json", toBytes(R"({"country":"DE","at":1700000000})")},
      {"64 KiB", large},
  };
  Keychain k = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(k.set(c.value, Key::account));
    // The left side is an optional, so for the empty value this also demands an item that is
    // present with zero bytes, not an absent one.
    EXPECT_EQ(k.data(Key::account), c.value);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_P(KeychainContract, StringIsAbsentUnlessTheBytesAreUtf8) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool text;
  };
  // The rejected rows break separate rules. C0 AF spells "/" in two bytes where one is enough, ED
  // A0 80 would be U+D800, a surrogate, and F4 90 80 80 would be U+110000, one past the last code
  // point. E2 82 is the euro sign without its last byte.
  const Case cases[] = {
      {"ascii", toBytes("1"), true},
      {"multi-byte", toBytes("Z\xc3\xbcrich \xe2\x82\xac \xf0\x9d\x84\x9e"), true},
      {"lone continuation", {0x41, 0x80}, false},
      {"invalid lead 0xff", {0xff}, false},
      {"overlong slash", {0xc0, 0xaf}, false},
      {"overlong three-byte", {0xe0, 0x80, 0xaf}, false},
      {"surrogate", {0xed, 0xa0, 0x80}, false},
      {"above U+10FFFF", {0xf4, 0x90, 0x80, 0x80}, false},
      {"truncated sequence", {0xe2, 0x82}, false},
  };
  Keychain k = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(k.set(c.bytes, Key::lastHop));
    // The bytes stay readable through data() even where string() must refuse them.
    EXPECT_EQ(k.data(Key::lastHop), c.bytes);
    auto s = k.string(Key::lastHop);
    ASSERT_EQ(s.has_value(), c.text);
    if (c.text) {
      EXPECT_EQ(toBytes(*s), c.bytes);
    }
  }
}

TEST_P(KeychainContract, AbsenceAndDeletion) {
  Keychain k = open();
  EXPECT_EQ(k.data(Key::refreshToken), std::nullopt);
  EXPECT_EQ(k.string(Key::refreshToken), std::nullopt);
  EXPECT_TRUE(k.set(std::nullopt, Key::refreshToken)) << "deleting a missing item succeeds";
  EXPECT_TRUE(k.remove(Key::refreshToken));

  ASSERT_TRUE(k.set(std::string("first"), Key::refreshToken));
  ASSERT_TRUE(k.set(std::string("second"), Key::refreshToken));
  EXPECT_EQ(k.string(Key::refreshToken), "second");
  // An empty optional string deletes just as nullopt does; it must not store an empty text.
  ASSERT_TRUE(k.set(std::optional<std::string>{}, Key::refreshToken));
  EXPECT_EQ(k.data(Key::refreshToken), std::nullopt);
  ASSERT_TRUE(k.set(std::string("third"), Key::refreshToken));
  ASSERT_TRUE(k.remove(Key::refreshToken));
  EXPECT_EQ(k.data(Key::refreshToken), std::nullopt);
  EXPECT_TRUE(reports().empty());
}

TEST_P(KeychainContract, RemoveAllTakesTheNamedItemsOnly) {
  Keychain k = open();
  // Each item holds its own name, and this loop covers the whole table, so a key that removeAll
  // forgets shows up below by name.
  for (Key key : Key::allCases) ASSERT_TRUE(k.set(std::string(key.rawValue()), key));
  ASSERT_TRUE(k.setRequestProofKey(toBytes("proof-key-der")));
  EXPECT_TRUE(k.removeAll());
  for (Key key : Key::allCases) EXPECT_EQ(k.data(key), std::nullopt) << key.rawValue();
  // The proof key is not one of Key::allCases, so removeAll has to leave it in place.
  EXPECT_EQ(k.requestProofKey(), toBytes("proof-key-der"));
}

TEST_P(KeychainContract, EraseTakesEverythingOfOursAndNothingElse) {
  Keychain ours = open();
  // Same back end, other service name: in a keyring the two sets of items lie side by side, and
  // the service is what tells them apart.
  Keychain neighbour = open(uniqueService());
  for (Key key : {Key::accessToken, Key::planCache, Key::localRoutes}) {
    ASSERT_TRUE(ours.set(std::string("ours"), key));
    ASSERT_TRUE(neighbour.set(std::string("theirs"), key));
  }
  ASSERT_TRUE(ours.setRequestProofKey(toBytes("ours-proof")));
  ASSERT_TRUE(neighbour.setRequestProofKey(toBytes("their-proof")));

  ours.eraseEverythingThisAppCanReach();

  for (Key key : {Key::accessToken, Key::planCache, Key::localRoutes}) {
    EXPECT_EQ(ours.data(key), std::nullopt);
    EXPECT_EQ(neighbour.string(key), "theirs");
  }
  EXPECT_EQ(ours.requestProofKey(), std::nullopt);
  // Opening again rules out that the item merely vanished from the first object's view while it is
  // still stored.
  EXPECT_EQ(open().requestProofKey(), std::nullopt) << "a fresh open finds nothing either";
  EXPECT_EQ(neighbour.requestProofKey(), toBytes("their-proof"));
}

TEST_P(KeychainContract, StoresOpenedSeparatelySeeEachOthersChanges) {
  // The app and the provider each open the store; neither may work from a stale copy.
  Keychain app = open();
  Keychain provider = open();
  ASSERT_TRUE(app.set(std::string("a1"), Key::profile));
  EXPECT_EQ(provider.string(Key::profile), "a1");
  ASSERT_TRUE(provider.set(std::string("p1"), Key::lastHop));
  // `app` has not read since `provider` wrote lastHop. If it saved from an older copy here, that
  // item would be lost, which the lastHop check below would show.
  ASSERT_TRUE(app.set(std::string("a2"), Key::skipVPN));
  EXPECT_EQ(provider.string(Key::skipVPN), "a2");
  EXPECT_EQ(app.string(Key::lastHop), "p1");
  EXPECT_EQ(app.string(Key::profile), "a1");
  ASSERT_TRUE(provider.remove(Key::profile));
  EXPECT_EQ(app.data(Key::profile), std::nullopt);
}

TEST_P(KeychainContract, ModifyReadsAndWritesUnderOneLock) {
  Keychain k = open();
  int calls = 0;
  // What the callback returns decides the outcome: bytes are stored, the current value handed back
  // leaves the item as it is, and an empty optional deletes it.
  EXPECT_TRUE(k.modify(Key::roadLedger, [&](std::optional<Bytes> current) -> std::optional<Bytes> {
    ++calls;
    EXPECT_EQ(current, std::nullopt);
    return toBytes("1");
  }));
  EXPECT_EQ(k.string(Key::roadLedger), "1");
  EXPECT_TRUE(k.modify(Key::roadLedger, [](std::optional<Bytes> current) { return current; }));
  EXPECT_EQ(k.string(Key::roadLedger), "1");
  EXPECT_TRUE(k.modify(Key::roadLedger, [](std::optional<Bytes>) { return std::optional<Bytes>{}; }));
  EXPECT_EQ(k.data(Key::roadLedger), std::nullopt);
  // The exception must reach the caller with the item unchanged, which here means still absent.
  EXPECT_THROW(k.modify(Key::roadLedger,
                        [](std::optional<Bytes>) -> std::optional<Bytes> { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(k.data(Key::roadLedger), std::nullopt);
  EXPECT_TRUE(k.set(std::string("after"), Key::roadLedger)) << "the lock was released by the throw";
  // The first callback ran once. A callback may have side effects, as this one has, so a repeated
  // run would show here.
  EXPECT_EQ(calls, 1);
}

TEST_P(KeychainContract, ConcurrentModifiesLoseNoIncrement) {
  constexpr int kThreads = 4;
  // Fewer rounds for the Secret Service: 4 threads make 100 increments there and 200 on the file.
  const int perThread = GetParam() == Backend::secretService ? 25 : 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Half the threads share one store, half open their own, as separate processes would.
    threads.emplace_back([this, t, perThread, shared = open()]() mutable {
      Keychain k = (t % 2 == 0) ? shared : open();
      for (int i = 0; i < perThread; ++i) {
        // Reading with data() and writing with set() would let two threads both read 7 and both
        // store 8. Inside modify, the second sees the first one's 8 and stores 9.
        ASSERT_TRUE(k.modify(Key::planCache, [](std::optional<Bytes> current) {
          return std::optional<Bytes>(toBytes(decimal(parseDecimal(current) + 1)));
        }));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(parseDecimal(open().data(Key::planCache)), kThreads * perThread);
}

TEST_P(KeychainContract, ProofKeyIsItsOwnItem) {
  Keychain k = open();
  ASSERT_TRUE(k.setRequestProofKey(toBytes("der")));
  EXPECT_EQ(k.requestProofKey(), toBytes("der"));
  // Nothing may show the proof key under an ordinary name.
  for (Key key : Key::allCases) EXPECT_EQ(k.data(key), std::nullopt);
  bool created = false;
  EXPECT_TRUE(k.modifyRequestProofKey([&](std::optional<Bytes> current) {
    // The usual create-if-missing step: the callback hands back an existing key and makes one just
    // when there is none, all under one lock, so two callers cannot each create a key.
    created = !current;
    return current ? current : std::optional<Bytes>(toBytes("new"));
  }));
  EXPECT_FALSE(created) << "an existing key is kept";
  ASSERT_TRUE(k.setRequestProofKey(std::nullopt));
  EXPECT_EQ(k.requestProofKey(), std::nullopt);
}

// One process tests one back end: the Secret Service inside an unlocked private session, the file
// store otherwise. Covering both takes two runs.
std::vector<Backend> contractBackends() {
  if (insideKeyringSession()) return {Backend::secretService};
  return {Backend::file};
}

// The result becomes part of the test's name, where googletest accepts just letters, digits and
// underscores.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::secretService ? "SecretService" : "File";
}

INSTANTIATE_TEST_SUITE_P(Backends, KeychainContract, ::testing::ValuesIn(contractBackends()), backendName);

// Items are stored under these strings, so changing a spelling would leave values saved earlier
// out of reach. The list must match in content, order and length.
TEST(KeychainKey, NamesAreTheItemTableInOrder) {
  const std::vector<std::string_view> expected = {"access_token",
                                                  "refresh_token",
                                                  "account_json",
                                                  "tunnel_private_key",
                                                  "tunnel_public_key",
                                                  "device_profile_json",
                                                  "last_good_relay",
                                                  "last_good_tcp_road",
                                                  "plan_cache_build",
                                                  "network_needs_door",
                                                  "port_hint",
                                                  "api_port",
                                                  "working_ports",
                                                  "session_on",
                                                  "alt_failed",
                                                  "last_hop",
                                                  "plan_cache_json",
                                                  "last_outcome_json",
                                                  "low_data_warned_for",
                                                  "connect_keys_offered",
                                                  "connect_keys_record_json",
                                                  "fleet_cache_json",
                                                  "skip_vpn_json",
                                                  "backup_endpoints",
                                                  "edge_state_json",
                                                  "road_ledger_json",
                                                  "stalled_roads_json",
                                                  "rotation_state_json",
                                                  "network_country_json",
                                                  "local_sites_json",
                                                  "local_routes_json"};
  ASSERT_EQ(Key::allCases.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Key::allCases[i].rawValue(), expected[i]);
    // Looking a name up must lead back to the same key, so no two entries can share a name.
    auto back = Key::fromRawValue(expected[i]);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, Key::allCases[i]);
  }
  EXPECT_EQ(Key(Key::networkCountry).rawValue(), "network_country_json");
}

// Matching is exact: other case and a trailing space fail. The constants' own names, such as
// accessToken and profile, are not item names, and neither is the proof key's name.
TEST(KeychainKey, UnknownNamesHaveNoCase) {
  for (std::string_view name :
       {"", "accessToken", "ACCESS_TOKEN", "access_token ", "request_proof_key", "profile"})
    EXPECT_FALSE(Key::fromRawValue(name).has_value()) << name;
}

// A first run asks the Secret Service whether it answers, which may take the session bus and the
// keyring daemon tens of milliseconds to say: the store opens at once, and whatever needs the back
// end waits for the answer; the choice is then recorded as on any first run.
TEST(KeychainFirstRun, OpensAtOnceAndTheFirstOperationWaitsForTheProbe) {
  using namespace std::chrono_literals;
  test::TempDir dir;
  Keychain::Options o;
  o.service = uniqueService();
  o.directory = dir.path() / "prefix";
  o.report = [](std::string_view) {};
  std::promise<void> answer;
  // The probe keeps its own copy of this future and waits on it, so the test decides when the
  // answer comes.
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> asked{0};
  std::promise<void> started;
  o.probe = [&asked, &started, answered] {
    // Signals on the first call alone, because a second set_value on one promise throws.
    if (++asked == 1) started.set_value();
    answered.wait();
    // Answers that there is no Secret Service, which is why the marker below has to say "file".
    return false;
  };
  // Opened on another thread, so that an open which waits for the probe shows up as a timeout here
  // and does not hang the test.
  auto opening = std::async(std::launch::async, [&o] { return Keychain::open(o); });
  if (opening.wait_for(10s) != std::future_status::ready) {
    // The answer must be given before leaving: the destructor of a future from std::async waits
    // for its task, which would still be waiting for the probe.
    answer.set_value();
    FAIL() << "the store waited for the probe before it opened";
  }
  Keychain k = opening.get();
  EXPECT_EQ(started.get_future().wait_for(10s), std::future_status::ready) << "the probe runs beside the caller";
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(std::filesystem::exists(o.directory / "keychain-backend")) << "nothing is recorded before the answer";

  auto reading = std::async(std::launch::async, [k] { return k.data(Key::apiPort); });
  // Still waiting after 100 ms means that the read is held back. If it had returned early, it
  // would have answered before the back end was known.
  EXPECT_EQ(reading.wait_for(100ms), std::future_status::timeout) << "a read cannot be answered before the choice";
  answer.set_value();
  EXPECT_EQ(reading.get(), std::nullopt);
  EXPECT_FALSE(k.dataProtectionAvailable());
  ASSERT_TRUE(k.set(std::string("kept"), Key::apiPort));
  EXPECT_TRUE(std::filesystem::exists(o.directory / "keychain.json"));
  EXPECT_EQ(recordedBackend(o.directory), "file");
  // A later run keeps the recorded choice and asks nothing.
  EXPECT_EQ(Keychain::open(o).string(Key::apiPort), "kept");
  // Still one call: the second open went by the marker and did not probe.
  EXPECT_EQ(asked, 1);
}

// Secret Service only: what other programs see, and the first-run choice.
class KeychainSecretService : public KeychainContract {};
// Outside an unlocked session the parameter list is empty, which googletest would otherwise report
// as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeychainSecretService);

// Finds the program through PATH, runs it and returns what it wrote to standard output. A failed
// pipe or spawn also gives an empty string and the exit status is dropped, so an empty result
// alone does not prove that the program ran.
std::string runCapture(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  // The pointers lead into `argv`, taken by value so that its strings are writable and stay in
  // place until the spawn is done.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's copy of the write end is closed next. While it stayed open, the read loop would
  // never see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // Waits after reading to the end: a child whose output fills the pipe cannot exit until somebody
  // reads it.
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

TEST_P(KeychainSecretService, ItemsAreVisibleToOtherSecretServiceClients) {
  Keychain k = open();
  ASSERT_TRUE(k.set(std::string("visible-token"), Key::accessToken));
  EXPECT_EQ(runCapture({"secret-tool", "lookup", "service", service_, "account", "access_token"}),
            "visible-token");
  ASSERT_TRUE(k.remove(Key::accessToken));
  // The lookup above succeeded with the same arguments, so an empty answer here means that the
  // item is gone and not that the tool is missing.
  EXPECT_EQ(runCapture({"secret-tool", "lookup", "service", service_, "account", "access_token"}), "");
}

// The first run probes and records the Secret Service. A later run (a new process, as the session
// bus connection is per process) that cannot reach it still uses it and reports the failures,
// instead of switching to an empty file store; the run after that finds the item again.
TEST_P(KeychainSecretService, FirstRunProbesAndLaterRunsKeepTheChoice) {
  Keychain::Options o;
  o.report = [](std::string_view) {};
  // This body plays both runs. The variable is set just in the environment the first run builds
  // for its child, and its presence selects the later run's checks.
  if (const char* later = std::getenv("WREN_KEYCHAIN_LATER_RUN")) {
    std::string arg = later;
    // The value is the directory, a comma, then the service. It is split at the first comma, so
    // the directory must not contain one.
    auto comma = arg.find(',');
    o.directory = arg.substr(0, comma);
    o.service = arg.substr(comma + 1);
    o.bound = std::chrono::milliseconds(500);
    std::vector<std::string> lines;
    o.report = [&](std::string_view l) { lines.emplace_back(l); };
    Keychain k = Keychain::open(o);
    // The recorded choice still counts although the bus address leads nowhere.
    EXPECT_TRUE(k.dataProtectionAvailable());
    EXPECT_EQ(k.data(Key::apiPort), std::nullopt);
    EXPECT_FALSE(k.set(std::string("new"), Key::apiPort));
    EXPECT_FALSE(
        k.modify(Key::apiPort, [](std::optional<Bytes>) { return std::optional<Bytes>(toBytes("x")); }));
    EXPECT_FALSE(lines.empty());
    // A file store appearing here would hide the item that is still in the keyring.
    EXPECT_FALSE(std::filesystem::exists(o.directory / "keychain.json"));
    return;
  }
  o.service = service_;
  {
    // This test calls Keychain::open itself, so it registers the service by hand for TearDown to
    // erase.
    std::lock_guard lock(reportsMutex_);
    opened_.insert(service_);
  }
  o.directory = dir_.path() / "auto";
  o.bound = std::chrono::milliseconds(5000);
  // No back end is set and the directory is new, so this open has to probe and record its choice.
  Keychain first = Keychain::open(o);
  ASSERT_TRUE(first.dataProtectionAvailable());
  ASSERT_TRUE(first.set(std::string("kept"), Key::apiPort));

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The full name, including the parameter part, so that the child runs this one test and nothing
  // else.
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  // The child gets a dead bus address. It must still be told that the session is unlocked, or it
  // would instantiate no such test and the filter would match nothing.
  std::vector<std::string> env = {"WREN_KEYCHAIN_LATER_RUN=" + o.directory.string() + "," + service_,
                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/wren-test-bus",
                                  "WREN_KEYRING_SESSION=unlocked"};
  for (char** e = environ; *e; ++e) {
    std::string_view v = *e;
    // The inherited entries are dropped because the list already has new ones; with duplicates, it
    // would be unclear which value the child reads.
    if (!v.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !v.starts_with("WREN_KEYRING_SESSION="))
      env.emplace_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // On Linux this link names the running executable, whatever path or working directory the test
  // was started with.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the later run failed its checks";

  // Back on the working bus, the item stored by the first run is still there, so the failed set
  // and modify in between changed nothing.
  EXPECT_EQ(Keychain::open(o).string(Key::apiPort), "kept");
}

TEST_P(KeychainSecretService, EraseFromFileBackendAlsoSweepsOurKeyringItems) {
  Keychain ss = open();
  ASSERT_TRUE(ss.set(std::string("left in the keyring"), Key::account));
  Keychain::Options o;
  o.service = service_;
  o.directory = dir_.path() / "filechoice";
  o.report = [](std::string_view) {};
  std::filesystem::create_directories(o.directory);
  // Written before the open, so the file back end counts as the remembered choice even though a
  // working keyring is at hand.
  ASSERT_TRUE(fs::writeFileAtomically(o.directory / "keychain-backend", "file\n"));
  Keychain file = Keychain::open(o);
  ASSERT_FALSE(file.dataProtectionAvailable());
  ASSERT_TRUE(file.set(std::string("in the file"), Key::account));
  file.eraseEverythingThisAppCanReach();
  EXPECT_EQ(file.data(Key::account), std::nullopt);
  // Both stores use one service name, which is how an erase started from the file back end can
  // find the keyring's items.
  EXPECT_EQ(ss.data(Key::account), std::nullopt);
}

// Empty outside an unlocked session, so these tests then do not exist instead of failing.
std::vector<Backend> secretServiceOnly() {
  if (insideKeyringSession()) return {Backend::secretService};
  return {};
}

INSTANTIATE_TEST_SUITE_P(Backends, KeychainSecretService, ::testing::ValuesIn(secretServiceOnly()),
                         backendName);

// A Secret Service whose default collection is locked, or that has none: storing there would ask
// the user (to unlock, or to create a keyring). The keychain never asks; it falls back on the first
// run, and on a later run of a remembered choice it fails within the bound.
class KeychainWithoutUsableKeyring : public ::testing::TestWithParam<std::string> {
 protected:
  Keychain::Options options() {
    Keychain::Options o;
    o.service = uniqueService();
    o.directory = dir_.path() / "prefix";
    o.bound = kBound;
    o.report = [this](std::string_view l) { reports_.emplace_back(l); };
    return o;
  }
  static constexpr std::chrono::milliseconds kBound{2000};
  test::TempDir dir_;
  std::vector<std::string> reports_;
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeychainWithoutUsableKeyring);

TEST_P(KeychainWithoutUsableKeyring, FirstRunFallsBackToTheFileStore) {
  auto o = options();
  const auto start = std::chrono::steady_clock::now();
  Keychain k = Keychain::open(o);
  EXPECT_FALSE(k.dataProtectionAvailable());
  // Taken after the back end was asked for, because open returns before the probe has ended and
  // would look fast in any case. The slack allows for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound + test::loadSlack) << "the probe is bounded";
  EXPECT_FALSE(reports_.empty()) << "the fallback is reported";
  ASSERT_TRUE(k.set(std::string("v"), Key::apiPort));
  EXPECT_TRUE(std::filesystem::exists(o.directory / "keychain.json"));
  EXPECT_EQ(recordedBackend(o.directory), "file");
}

TEST_P(KeychainWithoutUsableKeyring, AFolderThatCannotBeMadeIsNamedNotClaimedAsTheStore) {
  auto o = options();
  // The data folder's parent is a file (as with a HOME that is not a folder): nothing can be made.
  ASSERT_TRUE(fs::writeFileAtomically(dir_.path() / "home", "not a folder\n"));
  // The path runs through a regular file, so creating it fails with "Not a directory", for root as
  // well.
  o.directory = dir_.path() / "home" / "share" / "prefix";
  Keychain k = Keychain::open(o);
  ASSERT_TRUE(k.storageProblem());
  EXPECT_NE(k.storageProblem()->find(o.directory.string()), std::string::npos) << *k.storageProblem();
  EXPECT_NE(k.storageProblem()->find("Not a directory"), std::string::npos) << *k.storageProblem();
  std::string log;
  // Joined into one text, so the phrases are looked for across the reports whatever line they are
  // in.
  for (const auto& line : reports_) log += line + "\n";
  EXPECT_EQ(log.find("items are kept in"), std::string::npos) << log;
  EXPECT_NE(log.find("nothing can be kept"), std::string::npos) << log;
  EXPECT_FALSE(k.set(std::string("v"), Key::apiPort));
}

TEST_P(KeychainWithoutUsableKeyring, RememberedSecretServiceFailsWithinTheBound) {
  auto o = options();
  std::filesystem::create_directories(o.directory);
  ASSERT_TRUE(fs::writeFileAtomically(o.directory / "keychain-backend", "secret-service\n"));
  Keychain k = Keychain::open(o);
  ASSERT_TRUE(k.dataProtectionAvailable());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(k.data(Key::apiPort), std::nullopt);
  EXPECT_FALSE(k.set(std::string("v"), Key::apiPort));
  EXPECT_FALSE(
      k.modify(Key::apiPort, [](std::optional<Bytes>) { return std::optional<Bytes>(toBytes("x")); }));
  // Three operations, each allowed its own bound: 3 times 2000 ms, plus the slack.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * kBound + test::loadSlack);
  EXPECT_FALSE(reports_.empty());
  // A remembered Secret Service that fails must not lead to a file store on the side.
  EXPECT_FALSE(std::filesystem::exists(o.directory / "keychain.json"));
}

// Yields the session's state when it is one of the two unusable ones. In an unlocked session, or
// outside any, the list is empty and the suite has no tests.
std::vector<std::string> unusableKeyringStates() {
  auto state = keyringSession();
  if (state == "locked" || state == "none") return {state};
  return {};
}

INSTANTIATE_TEST_SUITE_P(Keyring, KeychainWithoutUsableKeyring, ::testing::ValuesIn(unusableKeyringStates()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The state "none" appears in test names as "Absent".
                           return info.param == "locked" ? std::string("Locked") : std::string("Absent");
                         });

}  // namespace
}  // namespace keychainTest
}  // namespace wren
