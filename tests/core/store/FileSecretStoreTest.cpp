/*
 * Runs the JSON file store on temporary directories, alone and beneath Keychain, and inspects the
 * contents, names and modes it leaves on disk. The fixture's make() opens a new store on one
 * shared path, so a test can plant a file before the open, or open the path twice to stand for two
 * writers. Failures are provoked for real, with resource limits, a directory where a file belongs,
 * and forked children killed in mid write. A second fixture points the session bus at a dead
 * address and checks which back end is chosen and remembered.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/fs/AtomicFile.h"
#include "support/TempDir.h"

namespace wren {
namespace fileSecretStoreTest {
namespace {

using Key = Keychain::Key;

// A missing or unopenable file reads as an empty string, so a comparison with expected text fails
// rather than throws.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates and writes in place, and does not create directories: callers make the parent first.
void spit(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits, so a
// result can be compared with 0600 directly.
unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Sorted because directory iteration has no defined order.
std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Reports {
  std::vector<std::string> lines;
  // The returned function holds `this`, so the Reports object must outlive the stores that use it
  // and must not be moved.
  SecretStoreReport sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

class FileSecretStoreTest : public ::testing::Test {
 protected:
  // Two levels below the temporary directory, neither of which exists yet, so opening a store has
  // to create both.
  std::filesystem::path storeDir() const { return dir_.path() / "share" / "prefix"; }
  std::shared_ptr<FileSecretStore> make() {
    return std::make_shared<FileSecretStore>(storeDir(), "keychain.json", reports_.sink());
  }
  test::TempDir dir_;
  Reports reports_;
};

TEST_F(FileSecretStoreTest, FileIsAJsonObjectOfBase64InAPrivateDirectory) {
  auto store = make();
  EXPECT_EQ(modeOf(storeDir()), 0700u);
  EXPECT_FALSE(std::filesystem::exists(store->url())) << "nothing is written before the first change";
  Keychain k("prefix", store);
  // These three bytes regroup into the six-bit values 62, 63, 60 and 0, which gives "+/8A" below.
  // The first two pick the characters in which standard base64 differs from the URL-safe alphabet.
  ASSERT_TRUE(k.set(Bytes{0xfb, 0xff, 0x00}, Key::tunnelPrivateKey));
  ASSERT_TRUE(k.set(std::string("abc"), Key::apiPort));
  EXPECT_EQ(modeOf(store->url()), 0600u);
  auto json = nlohmann::json::parse(slurp(store->url()));
  EXPECT_EQ(json, (nlohmann::json{{"tunnel_private_key", "+/8A"}, {"api_port", "YWJj"}}));
  EXPECT_EQ(entries(storeDir()), (std::vector<std::string>{"keychain.json", "keychain.lock"}))
      << "no temporary file is left behind";
  EXPECT_EQ(modeOf(storeDir() / "keychain.lock"), 0600u);
}

TEST_F(FileSecretStoreTest, ExistingDirectoryOpenToOthersIsTightened) {
  std::filesystem::create_directories(storeDir());
  ::chmod(storeDir().c_str(), 0755);
  // "NDQz" is base64 for "443", the value expected after the directory has been tightened.
  spit(storeDir() / "keychain.json", R"({"api_port":"NDQz"})");
  ::chmod((storeDir() / "keychain.json").c_str(), 0644);
  auto store = make();
  EXPECT_EQ(modeOf(storeDir()), 0700u);
  EXPECT_EQ(store->get("api_port"), toBytes("443"));
  // The planted file was 0644 and nothing has been written since, so opening or reading alone must
  // narrow its mode.
  EXPECT_EQ(modeOf(store->url()), 0600u);
}

TEST_F(FileSecretStoreTest, DirectoryOfAnotherUserIsRefused) {
  // Giving a directory away needs root, so an ordinary run skips this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
  std::filesystem::create_directories(storeDir());
  spit(storeDir() / "keychain.json", R"({"access_token":"cGxhbnRlZA=="})");
  ASSERT_EQ(::chown(storeDir().c_str(), 65534, 65534), 0);
  auto store = make();
  EXPECT_FALSE(store->usable());
  EXPECT_EQ(store->get("access_token"), std::nullopt) << "a planted file is not read";
  EXPECT_FALSE(store->set("access_token", toBytes("secret-value")));
  // The refused set must leave the other user's file as it was, byte for byte.
  EXPECT_EQ(slurp(store->url()), R"({"access_token":"cGxhbnRlZA=="})");
  ASSERT_FALSE(reports_.lines.empty());
  for (const auto& l : reports_.lines) EXPECT_EQ(l.find("secret-value"), std::string::npos) << l;
}

TEST_F(FileSecretStoreTest, MalformedFileStartsEmptyAndTheFirstWriteReplacesIt) {
  // Besides text that is not JSON, this covers valid JSON that is not an object, objects whose
  // values are not strings, a missing closing brace, and text after a complete object.
  const char* cases[] = {"",
                         "not json",
                         "[]",
                         "\"text\"",
                         R"({"access_token": 5})",
                         R"({"access_token": {"a":"b"}})",
                         R"({"access_token":"YQ==")",
                         "{\"access_token\":\"YQ==\"} trailing"};
  for (const char* content : cases) {
    SCOPED_TRACE(content);
    // Starts each case from an empty directory, so nothing written for the previous case can
    // affect it.
    std::filesystem::remove_all(storeDir());
    std::filesystem::create_directories(storeDir());
    spit(storeDir() / "keychain.json", content);
    auto store = make();
    EXPECT_EQ(store->get("access_token"), std::nullopt);
    ASSERT_TRUE(store->set("api_port", toBytes("1")));
    // "MQ==" is "1". The comparison covers the whole object, so nothing of the malformed content
    // may be carried into the new file.
    EXPECT_EQ(nlohmann::json::parse(slurp(store->url())), (nlohmann::json{{"api_port", "MQ=="}}));
    EXPECT_EQ(modeOf(store->url()), 0600u);
  }
}

TEST_F(FileSecretStoreTest, UndecodableBase64ReadsAbsentAndOthersStillRead) {
  std::filesystem::create_directories(storeDir());
  // "YQ==" would be the letter a. "YQ" lacks the padding, and in "YR==" the R is 17, binary
  // 010001, whose low four bits belong to no byte and must be zero. The broken entries must not
  // stop "api_port" from being read.
  spit(
      storeDir() / "keychain.json",
      R"({"access_token":"@@@@","refresh_token":"YQ","account_json":"YR==","api_port":"NDQz","foreign":"x"})");
  auto store = make();
  Keychain k("prefix", store);
  EXPECT_EQ(k.data(Key::accessToken), std::nullopt);
  EXPECT_EQ(k.data(Key::refreshToken), std::nullopt) << "padding is required";
  EXPECT_EQ(k.data(Key::account), std::nullopt) << "non-zero unused bits";
  EXPECT_EQ(k.string(Key::apiPort), "443");
}

TEST_F(FileSecretStoreTest, RemoveAllLeavesForeignNames) {
  std::filesystem::create_directories(storeDir());
  spit(storeDir() / "keychain.json", R"({"access_token":"YQ==","someone_else":"Yg==","last_hop":"Yw=="})");
  auto store = make();
  Keychain k("prefix", store);
  EXPECT_TRUE(k.removeAll());
  // The two names Keychain knows are gone; the one it does not know stays with its encoded value.
  EXPECT_EQ(nlohmann::json::parse(slurp(store->url())), (nlohmann::json{{"someone_else", "Yg=="}}));
  ASSERT_TRUE(store->set("someone_else", std::nullopt));
  EXPECT_TRUE(k.removeAll());
  // Taking out the last item leaves an empty object, not a missing file, and removeAll succeeds
  // even with nothing to remove.
  EXPECT_EQ(slurp(store->url()), "{}");
}

// Unlike removeAll, the erase also takes names that are not Keychain keys, here "someone_else" and
// "request_proof_key".
TEST_F(FileSecretStoreTest, EraseSweepsTheWholeFile) {
  std::filesystem::create_directories(storeDir());
  spit(storeDir() / "keychain.json",
       R"({"access_token":"YQ==","someone_else":"Yg==","request_proof_key":"Yw=="})");
  auto store = make();
  Keychain k("prefix", store);
  k.eraseEverythingThisAppCanReach();
  EXPECT_EQ(slurp(store->url()), "{}");
}

// A writer killed in the middle of its write (here by the file size limit) leaves a partial copy of
// the items in a temporary file beside the store. Opening the store removes it, and so does the erase.
TEST_F(FileSecretStoreTest, CopiesLeftByAKilledWriteAreSwept) {
  auto killedWrite = [this] {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child is meant to die from a signal whose default action dumps core, so core files are
      // turned off first.
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(SIGXFSZ, SIG_DFL);
      FileSecretStore store(storeDir(), "keychain.json", [](std::string_view) {});
      // Set after the store is open, so that only the item write meets the limit. The 4096 bytes
      // become 5464 characters of base64, well past 1024, so the kernel accepts a first part and
      // then raises SIGXFSZ.
      rlimit small{1024, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &small);
      store.set("access_token", Bytes(4096, 'S'));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the child ended in another way, there would be no partial file and the checks that follow
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    auto left = fs::temporariesOf(storeDir() / "keychain.json");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(left[0]), 0u);
  };

  ASSERT_TRUE(make()->set("api_port", toBytes("443")));
  killedWrite();
  // A new open sweeps the leftover. The item saved earlier survives because the killed write never
  // got as far as replacing the real file.
  auto store = make();
  EXPECT_EQ(entries(storeDir()), (std::vector<std::string>{"keychain.json", "keychain.lock"}));
  EXPECT_EQ(store->get("api_port"), toBytes("443"));
  EXPECT_EQ(store->get("access_token"), std::nullopt);

  // This time `store` was opened before the leftover appeared, so eraseAll has to do the sweep
  // itself.
  killedWrite();
  EXPECT_TRUE(store->eraseAll());
  EXPECT_EQ(entries(storeDir()), (std::vector<std::string>{"keychain.json", "keychain.lock"}));
  EXPECT_EQ(slurp(store->url()), "{}");
}

// Ways a write can fail; in each, the call says so, memory and disk keep the old value, and the
// report names the item but never its value.
TEST_F(FileSecretStoreTest, FailedWriteReturnsFalseAndChangesNothing) {
  struct Case {
    const char* what;
    // breakIt sets up the fault just before the write under test, and mendIt undoes it straight
    // after.
    std::function<void()> breakIt, mendIt;
  };
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  const Case cases[] = {
      {"file size limit",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         // The 200-byte value encodes to 268 characters, over the 64-byte limit. With SIGXFSZ
         // ignored, the write returns an error instead of killing the test process, and lowering
         // just the soft limit lets mendIt raise it again.
         rlimit small = {64, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         ::setrlimit(RLIMIT_FSIZE, &saved);
         ::signal(SIGXFSZ, SIG_DFL);
       }},
      {"lock file cannot be opened",
       [this] {
         // A directory at the lock's path cannot be opened for writing even by root, whom a
         // permission change would not stop.
         std::filesystem::remove(storeDir() / "keychain.lock");
         std::filesystem::create_directory(storeDir() / "keychain.lock");
       },
       [this] { std::filesystem::remove(storeDir() / "keychain.lock"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(storeDir());
    reports_.lines.clear();
    auto store = make();
    Keychain k("prefix", store);
    ASSERT_TRUE(k.set(std::string("old"), Key::accessToken));
    const std::string before = slurp(store->url());
    Keychain fresh("prefix", make());  // its lock file is opened on first use, after the fault
    c.breakIt();
    const bool ok = fresh.set(std::string(200, 'S'), Key::accessToken);
    // Mended before the checks, so that reading files back and printing failures do not run under
    // the fault.
    c.mendIt();
    EXPECT_FALSE(ok);
    // The store that failed must not keep the new value in memory, and `k`, opened earlier on the
    // same file, must still see the old one.
    EXPECT_EQ(fresh.string(Key::accessToken), "old");
    EXPECT_EQ(k.string(Key::accessToken), "old");
    EXPECT_EQ(slurp(store->url()), before);
    for (const auto& name : entries(storeDir())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    ASSERT_FALSE(reports_.lines.empty());
    for (const auto& l : reports_.lines) {
      EXPECT_NE(l.find("access_token"), std::string::npos) << l;
      // The value is a run of 200 S, so a report quoting even four of its characters is caught.
      EXPECT_EQ(l.find("SSSS"), std::string::npos) << l;
    }
  }
}

TEST_F(FileSecretStoreTest, UnreadableFileIsNeverOverwritten) {
  std::filesystem::create_directories(storeDir() / "keychain.json");  // a directory where the file belongs
  auto store = make();
  EXPECT_EQ(store->get("access_token"), std::nullopt);
  // One file holds all items, so writing over one that could not be read might discard what it
  // held. The set is refused instead.
  EXPECT_FALSE(store->set("access_token", toBytes("v")));
  EXPECT_TRUE(std::filesystem::is_directory(store->url()));
  EXPECT_FALSE(reports_.lines.empty());
}

TEST_F(FileSecretStoreTest, ChangesByAnotherWriterAreSeenOnTheNextRead) {
  auto a = make();
  auto b = make();
  ASSERT_TRUE(a->set("access_token", toBytes("1")));
  // `b` was opened before the file existed, so it must look at the disk again here.
  EXPECT_EQ(b->get("access_token"), toBytes("1"));
  // Same size, written within the same clock tick: the inode differs, so it is still seen.
  ASSERT_TRUE(a->set("access_token", toBytes("2")));
  EXPECT_EQ(b->get("access_token"), toBytes("2"));
  std::filesystem::remove(a->url());
  // A deleted file reads as empty; `b` may not answer from what it read before.
  EXPECT_EQ(b->get("access_token"), std::nullopt);
}

// 24 characters hold a sign and the 19 digits of a 64-bit long. to_chars writes no terminator, so
// its end pointer gives the length.
std::string decimal(long v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// An absent or non-numeric item gives -1, because from_chars leaves `v` alone on failure. That
// never equals a count expected below.
long number(const std::optional<std::string>& s) {
  long v = -1;
  if (s) std::from_chars(s->data(), s->data() + s->size(), v);
  return v;
}

// Two processes share one file store: each rewrites its own item 1,000 times and both bump one
// shared counter through modify. Nothing either of them wrote may be lost.
TEST(FileSecretStoreProcesses, TwoWritersLoseNothing) {
  // On Linux /dev/shm is held in memory, which spares the disk thousands of file rewrites.
  const std::filesystem::path shm = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "";
  test::TempDir dir(shm);
  constexpr int kWrites = 1000;
  constexpr int kBumps = 250;
  // Child `c` writes own[c] and nobody else does, so a wrong value there means that the other
  // child's write undid it.
  const Key own[] = {Key::lastGoodRelay, Key::workingPorts};
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A failed assertion in a forked child would not reach the parent's test result, so the
      // child counts its failures and reports them through its exit status.
      int failures = 0;
      {
        // The inner scope destroys the keychain before _exit, which runs no destructors.
        Keychain k("prefix",
                   std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {}));
        for (int i = 1; i <= kWrites; ++i) {
          if (!k.set(decimal(i), own[c])) ++failures;
          if (number(k.string(own[c])) != i) ++failures;
          // 1000 / 250 is 4, so each fourth pass bumps the counter, 250 times per child and 500 in
          // total. kBumps must divide kWrites evenly for the final check to hold.
          if (i % (kWrites / kBumps) == 0 && !k.modify(Key::roadLedger, [](std::optional<Bytes> cur) {
                long v = cur ? number(asString(*cur)) : 0;
                return std::optional<Bytes>(toBytes(decimal(v + 1)));
              }))
            ++failures;
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children[c] = pid;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child lost its own write";
  }
  // Opened after both children have ended, so the values come from the file and not from state
  // shared with them.
  Keychain k("prefix", std::make_shared<FileSecretStore>(dir.path(), "keychain.json"));
  EXPECT_EQ(number(k.string(own[0])), kWrites);
  EXPECT_EQ(number(k.string(own[1])), kWrites);
  EXPECT_EQ(number(k.string(Key::roadLedger)), 2 * kBumps);
}

// Which back end `open` picks when nothing is forced.
class KeychainChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Kept as an optional so that TearDown can tell an unset variable from an empty one.
    if (bus) savedBus_ = bus;
    // No Secret Service can answer here, whatever this machine runs.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wren-test-bus", 1);
  }
  void TearDown() override {
    if (savedBus_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  // No back end is set, which leaves the choice to Keychain::open, and the short bound limits the
  // wait for a bus that cannot answer.
  Keychain::Options options() {
    Keychain::Options o;
    o.service = "test.wren.choice";
    o.directory = dir_.path() / "prefix";
    o.bound = std::chrono::milliseconds(500);
    o.report = reports_.sink();
    return o;
  }
  test::TempDir dir_;
  Reports reports_;
  std::optional<std::string> savedBus_;
};

TEST_F(KeychainChoice, RemembersTheChoiceBesideTheFileStore) {
  struct Case {
    const char* what;
    std::optional<std::string> marker;
    // Plants a store file without a marker: its item must still be readable after the choice.
    bool fileExists;
    bool expectSecretService;
    std::string expectMarker;
  };
  const Case cases[] = {
      {"first run without a keyring", std::nullopt, false, false, "file\n"},
      {"remembered file", "file\n", false, false, "file\n"},
      {"remembered Secret Service, now unreachable", "secret-service\n", false, true, "secret-service\n"},
      {"older file store without a marker", std::nullopt, true, false, "file\n"},
      {"unknown marker", "something\n", false, false, "file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(options().directory);
    std::filesystem::create_directories(options().directory);
    if (c.marker) spit(options().directory / "keychain-backend", *c.marker);
    if (c.fileExists) spit(options().directory / "keychain.json", R"({"api_port":"NDQz"})");
    Keychain k = Keychain::open(options());
    // True means that the Secret Service was chosen, not that it can be reached. A first run may
    // settle its choice beside the caller, so this is asked before the marker is read.
    EXPECT_EQ(k.dataProtectionAvailable(), c.expectSecretService);
    EXPECT_EQ(slurp(options().directory / "keychain-backend"), c.expectMarker);
    // A marker planted by spit has whatever mode the umask gave it, so the mode is checked just
    // where none was planted.
    if (!c.marker) {
      EXPECT_EQ(modeOf(options().directory / "keychain-backend"), 0600u);
    }
    if (c.fileExists) {
      EXPECT_EQ(k.string(Key::apiPort), "443");
    }
  }
}

TEST_F(KeychainChoice, DefaultDirectoryFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(Keychain::defaultDirectory("org.example.wren"), "/xdg/data/org.example.wren");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/u", 1);
  // The XDG rules call for absolute paths, so a relative XDG_DATA_HOME is passed over and the
  // directory comes from HOME.
  EXPECT_EQ(Keychain::defaultDirectory("p"), "/home/u/.local/share/p");
  if (keep) {
    ::setenv("XDG_DATA_HOME", keep->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace fileSecretStoreTest
}  // namespace wren
