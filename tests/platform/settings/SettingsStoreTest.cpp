/*
 * Drives a JSON-backed key and value store against real files and checks what reaches the disk.
 * Most tests write through one store object, then look through a fresh one on the same path or
 * read the raw text, so the writer's memory cannot hide a missing write. Others first plant
 * damaged text, a link, an open directory or a blocking file and watch how the store reacts. The
 * test of directory names works on environment variables instead, and leaves XDG_CONFIG_HOME and
 * HOME unset for whatever runs after it in the process.
 */
#include "platform/settings/SettingsStore.h"

#include "platform/fs/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace wren {
namespace settingsStoreTest {
namespace {

using Value = SettingsStore::Value;

TEST(SettingsStore, EveryTypeSurvivesTheFileWithItsType) {
  test::TempDir dir;
  // These values sit where a plain JSON round trip could lose something: 3.0 must not come back as
  // an integer, the smallest int64 does not survive every trip through a double-based parser, and
  // the data holds a 0 and a 0xFF byte, which is not valid UTF-8. Empty text, list and data must
  // also stay three different types.
  const std::pair<const char*, Value> cases[] = {
      {"bool_true", true},
      {"bool_false", false},
      {"int", std::int64_t{1380}},
      {"int_min", std::numeric_limits<std::int64_t>::min()},
      {"whole_double", 3.0},
      {"double", 0.1},
      {"string", std::string("caf\xC3\xA9 \"quoted\"\n")},
      {"empty_string", std::string()},
      {"strings", SettingsStore::Strings{"a.test", "", "b"}},
      {"empty_strings", SettingsStore::Strings{}},
      {"dict", SettingsStore::Dictionary{{"direct", "192.0.2.1"}, {"loc:", ""}}},
      {"data", Bytes{0, 1, 0xFF, '{'}},
      {"empty_data", Bytes{}},
  };
  {
    // The inner scope destroys the writer before the reader is built, so the values can reach the
    // reader only through the file.
    SettingsStore writer(dir.path() / "s.json");
    for (const auto& [key, value] : cases) EXPECT_TRUE(writer.set(key, value)) << key;
  }
  SettingsStore reader(dir.path() / "s.json");
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    auto got = reader.get(key);
    ASSERT_TRUE(got);
    // The index is the type held. Checking it apart from the value makes a failure say whether the
    // type changed or only the content.
    EXPECT_EQ(got->index(), value.index());
    EXPECT_EQ(*got, value);
  }
  EXPECT_EQ(reader.keys().size(), std::size(cases));
}

TEST(SettingsStore, AbsentIsDistinctFromAnotherType) {
  test::TempDir dir;
  SettingsStore s(dir.path() / "s.json");
  s.set("flag", true);
  // A char pointer turns into bool by a standard conversion, which overload resolution ranks above
  // the user-defined one to std::string. Without care in the overloads of set, this literal would
  // be stored as true.
  s.set("text", "plain literal is text");  // never a bool
  EXPECT_EQ(s.getBool("flag"), true);
  EXPECT_EQ(s.getInt("flag"), std::nullopt);
  EXPECT_TRUE(s.contains("flag"));
  EXPECT_EQ(s.getString("text"), "plain literal is text");
  EXPECT_EQ(s.getBool("missing"), std::nullopt);
  EXPECT_FALSE(s.contains("missing"));
  s.set("n", 5);
  EXPECT_EQ(s.getInt("n"), 5);
  // Getters do not convert between number types: 5 was stored as an integer, so asking for a
  // double gives nothing rather than 5.0.
  EXPECT_EQ(s.getDouble("n"), std::nullopt);
}

TEST(SettingsStore, RemoveAndClear) {
  test::TempDir dir;
  SettingsStore s(dir.path() / "s.json");
  // Removing a key that was never there counts as success, and must not create the file as a side
  // effect.
  EXPECT_TRUE(s.remove("never"));
  EXPECT_FALSE(std::filesystem::exists(s.file()));
  s.set("a", true);
  s.set("b", true);
  EXPECT_TRUE(s.remove("a"));
  // The temporary store reads the path anew, so this sees the removal on disk and not just in the
  // memory of s.
  EXPECT_EQ(SettingsStore(s.file()).keys(), std::vector<std::string>{"b"});
  EXPECT_TRUE(s.clear());
  EXPECT_TRUE(SettingsStore(s.file()).keys().empty());
}

TEST(SettingsStore, NonFiniteDoubleIsRefusedAndStoresNothing) {
  test::TempDir dir;
  SettingsStore s(dir.path() / "s.json");
  // JSON has no notation for NaN. The refusal differs from a failed write: there the value stays
  // readable in memory, here nothing is kept at all.
  EXPECT_FALSE(s.set("x", std::nan("")));
  EXPECT_FALSE(s.contains("x"));
}

TEST(SettingsStore, DamagedFileReadsEmptyIsKeptAsideAndCanBeRewritten) {
  // None of these is one whole JSON object: no bytes, plain words, an array at the top, an object
  // cut off midway, bytes that are not UTF-8, and a complete object with a stray character after
  // it.
  const char* damaged[] = {"", "not json", "[1,2]", "{\"a\":{\"bool\":tru", "\xFF\xFE", "{\"a\":1}x"};
  for (const char* content : damaged) {
    SCOPED_TRACE(content);
    test::TempDir dir;
    auto file = dir.path() / "s.json";
    ASSERT_TRUE(fs::writeFileAtomically(file, content));
    SettingsStore s(file);
    EXPECT_TRUE(s.keys().empty());
    EXPECT_TRUE(s.set("after", true));
    EXPECT_EQ(SettingsStore(file).getBool("after"), true);
    // Only content with at least one byte is required to survive under the .damaged name; for the
    // empty file the test makes no demand.
    if (*content) {
      EXPECT_EQ(fs::readFile(dir.path() / "s.json.damaged"), content);
    }
  }
}

TEST(SettingsStore, EntriesOfUnknownFormAreKeptButNotServed) {
  test::TempDir dir;
  auto file = dir.path() / "s.json";
  ASSERT_TRUE(fs::writeFileAtomically(
      file, R"({"future":{"color":[1,2]},"half":{"int":2.5},"two":{"bool":true,"int":1},"ok":{"int":7}})"));
  // Only "ok" has the expected shape of one known type name with a fitting value. "future" uses an
  // unknown type name, "half" gives a fraction for an int, and "two" names two types at once, so
  // none of them can be served.
  SettingsStore s(file);
  EXPECT_EQ(s.getInt("ok"), 7);
  EXPECT_FALSE(s.contains("future"));
  EXPECT_FALSE(s.contains("half"));
  EXPECT_FALSE(s.contains("two"));
  s.set("new", true);
  auto text = fs::readFile(file);
  ASSERT_TRUE(text);
  // The entries are looked up as exact text after an unrelated key was written. This also ties the
  // test to output without spaces between tokens.
  EXPECT_NE(text->find(R"("future":{"color":[1,2]})"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("half":{"int":2.5})"), std::string::npos) << *text;
  // Setting a foreign key replaces it with a value this build reads.
  s.set("future", std::int64_t{1});
  EXPECT_EQ(SettingsStore(file).getInt("future"), 1);
}

TEST(SettingsStore, TwoStoresOnOneFileSeeAndKeepEachOthersKeys) {
  test::TempDir dir;
  auto file = dir.path() / "nested" / "deeper" / "s.json";
  // Both stores are built before the file or its parent directories exist, so the first set has to
  // create them.
  SettingsStore a(file), b(file);
  // This read makes b look while there is still no file. If it held on to that empty view, the
  // later lookup of from_a through b would fail.
  EXPECT_FALSE(b.contains("from_a"));
  a.set("from_a", 1);
  b.set("from_b", 2);
  EXPECT_EQ(a.getInt("from_b"), 2);
  EXPECT_EQ(b.getInt("from_a"), 1);
  // Overwrites a key whose value 1 was already served by b, so b must notice the newer file and
  // answer 3.
  a.set("from_a", 3);
  EXPECT_EQ(b.getInt("from_a"), 3);
  EXPECT_EQ(SettingsStore(file).keys(), (std::vector<std::string>{"from_a", "from_b"}));
  // The nested directory was created by the store, so its mode is the store's doing: owner only,
  // for the file and for the directory around it.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SettingsStore, ConcurrentWritersLoseNothing) {
  test::TempDir dir;
  auto file = dir.path() / "s.json";
  SettingsStore a(file), b(file);
  constexpr int kThreads = 6, kKeys = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Even threads use b and odd ones a, so three threads share each object while both objects
      // share the file. Losing a key through a race inside one object or between the two would
      // show up in the count.
      SettingsStore& s = t % 2 ? a : b;
      for (int k = 0; k < kKeys; ++k) s.set("t" + std::to_string(t) + "k" + std::to_string(k), std::int64_t{k});
    });
  }
  for (auto& th : threads) th.join();
  SettingsStore c(file);
  // 6 threads with 15 keys each give 90 distinct names. A writer that saved over another's newer
  // file would leave fewer.
  EXPECT_EQ(c.keys().size(), std::size_t{kThreads * kKeys});
  EXPECT_EQ(c.getInt("t5k14"), 14);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << "leftover " << e.path();
  }
}

TEST(SettingsStore, DirectoryAndSuiteNames) {
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(SettingsStore::directory("test.wren.local"), std::filesystem::path("/cfg/test.wren.local"));
  ASSERT_TRUE(SettingsStore::suite("p", "group.p"));
  EXPECT_EQ(SettingsStore::suite("p", "group.p")->file(), std::filesystem::path("/cfg/p/group.p.json"));
  EXPECT_EQ(SettingsStore::standard("p")->file(), std::filesystem::path("/cfg/p/defaults.json"));
  // Each of these would be empty, name another directory or be cut short as a path component. The
  // last needs its explicit length of 3, since a view built from the literal alone would end at
  // the NUL and be just "a".
  const std::string_view bads[] = {"", ".", "..", "a/b", "../x", std::string_view("a\0b", 3)};
  for (std::string_view bad : bads) {
    EXPECT_FALSE(SettingsStore::suite("p", bad)) << bad;
    EXPECT_FALSE(SettingsStore::directory(bad)) << bad;
  }
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(SettingsStore::directory("p"), std::filesystem::path("/home/u/.config/p"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsStore::directory("p"), std::filesystem::path("/home/u/.config/p"));
  ::unsetenv("HOME");
  // With neither variable set there is no base directory, so the result is empty rather than a
  // path relative to the working directory.
  EXPECT_FALSE(SettingsStore::directory("p"));
  EXPECT_FALSE(SettingsStore::standard("p"));
}

TEST(SettingsStore, UnwritableLocationKeepsValueInMemoryAndRecovers) {
  test::TempDir dir;
  auto blocker = dir.path() / "blocker";
  // A regular file in the directory's place makes creating the directory fail even for root, whom
  // permission bits would not stop.
  ASSERT_TRUE(fs::writeFileAtomically(blocker, "a file where the directory should be"));
  SettingsStore s(blocker / "s.json");
  EXPECT_FALSE(s.set("k", true));
  // The false from set means not saved, not discarded: the same store still serves the value.
  EXPECT_EQ(s.getBool("k"), true);
  std::filesystem::remove(blocker);
  // Writing k2 must carry the earlier k along, which is why the fresh store below finds both.
  EXPECT_TRUE(s.set("k2", true));
  SettingsStore fresh(blocker / "s.json");
  EXPECT_EQ(fresh.getBool("k"), true);
  EXPECT_EQ(fresh.getBool("k2"), true);
}

// Whether `op` replaced `file`: a hard link keeps the old file's inode alive, so a new file can
// never take its number.
template <class F>
bool replaces(const std::filesystem::path& file, F&& op) {
  auto witness = file;
  witness += ".witness";
  // Creating a hard link fails if the name is taken, so a witness left by an earlier call has to
  // go first.
  std::filesystem::remove(witness);
  bool existed = std::filesystem::exists(file);
  if (existed) std::filesystem::create_hard_link(file, witness);
  op();
  // Without an earlier file there is nothing to link to, and the appearance of the file counts as
  // a write.
  if (!existed) return std::filesystem::exists(file);
  // The comparison is by device and inode, not by content, so replacing the file with an identical
  // copy still counts.
  bool replaced = !std::filesystem::equivalent(file, witness);
  std::filesystem::remove(witness);
  return replaced;
}

// A change that leaves every value as it was writes nothing: the file is neither replaced nor
// synced. A value of another type or content is a change.
TEST(SettingsStore, OnlyARealChangeWritesTheFile) {
  test::TempDir dir;
  const auto file = dir.path() / "s.json";
  SettingsStore s(file);
  // The steps run in order on one store and build on each other: the second sees the 3 from the
  // first, removing "t" needs the text set before it, and the last clear finds nothing because the
  // one before emptied the store.
  struct Step {
    const char* what;
    std::function<bool()> op;
    bool writes;
  } steps[] = {
      {"a first value", [&] { return s.set("n", std::int64_t{3}); }, true},
      {"the same value", [&] { return s.set("n", std::int64_t{3}); }, false},
      {"the same number as a double", [&] { return s.set("n", 3.0); }, true},
      {"data", [&] { return s.set("d", Bytes{1, 2, 3}); }, true},
      {"the same data", [&] { return s.set("d", Bytes{1, 2, 3}); }, false},
      {"other data", [&] { return s.set("d", Bytes{1, 2, 4}); }, true},
      {"a dictionary", [&] { return s.set("m", SettingsStore::Dictionary{{"a", "1"}}); }, true},
      {"an equal dictionary", [&] { return s.set("m", SettingsStore::Dictionary{{"a", "1"}}); }, false},
      {"a text", [&] { return s.set("t", std::string("x")); }, true},
      {"the same text", [&] { return s.set("t", std::string("x")); }, false},
      {"removing an absent key", [&] { return s.remove("absent"); }, false},
      {"removing a key", [&] { return s.remove("t"); }, true},
      {"clearing", [&] { return s.clear(); }, true},
      {"clearing nothing", [&] { return s.clear(); }, false},
  };
  for (const auto& step : steps) {
    // Success is checked apart from writing: a step that has nothing to write must still return
    // true.
    bool ok = false;
    EXPECT_EQ(replaces(file, [&] { ok = step.op(); }), step.writes) << step.what;
    EXPECT_TRUE(ok) << step.what;
  }
  // Another process's value is a change even when this store last wrote the same one.
  ASSERT_TRUE(s.set("n", std::int64_t{1}));
  SettingsStore other(file);
  ASSERT_TRUE(other.set("n", std::int64_t{2}));
  // The file holds 2 from the other store while s last wrote 1. Comparing with its own last value
  // would make s skip this write and leave 2 in place.
  EXPECT_TRUE(replaces(file, [&] { EXPECT_TRUE(s.set("n", std::int64_t{1})); }));
  EXPECT_EQ(other.getInt("n"), 1);
}

// A value whose write failed is written by the next change, even one that sets it again unchanged.
TEST(SettingsStore, AValueNotYetWrittenIsWrittenWhenSetAgain) {
  test::TempDir dir;
  auto blocker = dir.path() / "blocker";
  ASSERT_TRUE(fs::writeFileAtomically(blocker, "a file where the directory should be"));
  SettingsStore s(blocker / "s.json");
  EXPECT_FALSE(s.set("k", true));
  std::filesystem::remove(blocker);
  // Memory already holds true for k, but no file does. Judging by memory alone would see no change
  // and skip the write again.
  EXPECT_TRUE(s.set("k", true));
  EXPECT_EQ(SettingsStore(blocker / "s.json").getBool("k"), true);
}

// The mask 07777 keeps the setuid, setgid and sticky bits, so a comparison with 0700 is exact. If
// stat fails, the test is marked failed and the zeroed struct gives 0.
unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Links planted at the lock or the store file lead out of the store's directory; neither is
// followed, and the store neither reads through them nor writes over them.
TEST(SettingsStore, LinksAtItsFilesAreNotFollowed) {
  struct Case {
    const char* what;
    const char* link;
  } cases[] = {{"lock file", "s.json.lock"}, {"store file", "s.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    auto store = dir.path() / "store";
    auto outside = dir.path() / "outside";
    std::filesystem::create_directories(store);
    std::filesystem::create_directories(outside);
    const std::string planted = R"({"planted":{"bool":true}})";
    ASSERT_TRUE(fs::writeFileAtomically(outside / "existing.json", planted));
    // The store link points at a real file, so reading through it would reveal "planted". The lock
    // link points at a name that does not exist, so opening it for creation would make that file
    // appear outside.
    auto target = std::string_view(c.link) == "s.json" ? outside / "existing.json" : outside / "made-by-the-store";
    std::filesystem::create_symlink(target, store / c.link);

    SettingsStore s(store / "s.json");
    EXPECT_FALSE(s.contains("planted")) << "read through the link";
    EXPECT_FALSE(s.set("k", true));
    EXPECT_EQ(s.getBool("k"), true) << "kept for this process";
    // The link itself must also stay, neither deleted nor replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(store / c.link));
    EXPECT_EQ(fs::readFile(outside / "existing.json"), planted);
    EXPECT_FALSE(std::filesystem::exists(outside / "made-by-the-store"));
  }
}

TEST(SettingsStore, DirectoryOpenToOthersIsClosedOnFirstUse) {
  // Reading and writing are tried on separate directories because either can be the first use, and
  // each must tighten the mode by itself.
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    test::TempDir dir;
    auto store = dir.path() / "store";
    std::filesystem::create_directories(store);
    ::chmod(store.c_str(), 0777);
    ASSERT_TRUE(fs::writeFileAtomically(store / "s.json", R"({"a":{"int":1}})"));
    SettingsStore s(store / "s.json");
    if (write) {
      EXPECT_TRUE(s.set("b", std::int64_t{2}));
    } else {
      EXPECT_EQ(s.getInt("a"), 1);
    }
    EXPECT_EQ(modeOf(store), 0700u);
  }
}

TEST(SettingsStore, DirectoryOfAnotherUserIsRefused) {
  // Whose directory counts as another's is judged by fs::preparePrivateDirectory, tested with any
  // owner; handing a directory to another user takes root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another user";
  test::TempDir dir;
  auto store = dir.path() / "store";
  std::filesystem::create_directories(store);
  const std::string planted = R"({"skip_vpn":{"strings":["bank.test"]}})";
  // File and directory are left readable to everyone, and the test runs as root, so permissions
  // would not prevent the read. Only a check of the owner can hide the key.
  ASSERT_TRUE(fs::writeFileAtomically(store / "s.json", planted, 0644));
  ASSERT_EQ(::chmod(store.c_str(), 0755), 0);
  ASSERT_EQ(::chown(store.c_str(), 65534, 65534), 0);
  SettingsStore s(store / "s.json");
  EXPECT_FALSE(s.contains("skip_vpn"));
  EXPECT_FALSE(s.set("k", true));
  EXPECT_EQ(fs::readFile(store / "s.json"), planted);
  // A refused directory is left as found: its mode is not tightened, just as its file is not
  // rewritten.
  EXPECT_EQ(modeOf(store), 0755u);
}

}  // namespace
}  // namespace settingsStoreTest
}  // namespace wren
