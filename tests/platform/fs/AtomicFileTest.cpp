/*
 * Checks three file helpers: making a folder private to its owner, finding temporaries left beside
 * a file by the atomic writer, and refusing to read through a symbolic link. Each test lays out
 * real files in a temporary folder and then looks at the result on disk or at what the helper
 * returns. The atomic writer also makes the test files, so the tests depend on it throughout.
 */
#include "platform/fs/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace wren {
namespace atomicFileTest {
namespace {

// The mask keeps the set-ID and sticky bits too, so a stray one fails a comparison with 0700.
// EXPECT is used because ASSERT returns without a value, which a function with a result cannot do.
unsigned modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(PrivateDirectory, MakesTightensOrRefuses) {
  test::TempDir dir;
  const uid_t self = ::geteuid();
  // Any user but this one will do; when the tests run as 65534 the choice moves to 65533.
  const uid_t someoneElse = self == 65534 ? 65533 : 65534;
  struct Case {
    const char* what;
    // Called inside the loop, so a case's path is laid out just before it is judged.
    std::function<std::filesystem::path()> layout;
    uid_t owner;
    bool usable;
    // Checked after a refusal as well: the other user's folder must still have its 0755, so
    // refusing a path does not change it.
    unsigned modeAfter;
  } cases[] = {
      {"missing, with missing parents", [&] { return dir.path() / "a" / "b" / "c"; }, self, true, 0700},
      {"ours, open to everybody",
       [&] {
         auto p = dir.path() / "open";
         // The umask limits the mode a new folder gets, so chmod sets it outright afterwards.
         std::filesystem::create_directory(p);
         ::chmod(p.c_str(), 0777);
         return p;
       },
       self, true, 0700},
      // Judged against another owner, this process's own directory stands for another user's one.
      {"another user's",
       [&] {
         auto p = dir.path() / "theirs";
         std::filesystem::create_directory(p);
         ::chmod(p.c_str(), 0755);
         return p;
       },
       someoneElse, false, 0755},
      {"a file in its place",
       [&] {
         auto p = dir.path() / "file";
         EXPECT_TRUE(fs::writeFileAtomically(p, "x"));
         return p;
       },
       self, false, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = c.layout();
    auto problem = fs::preparePrivateDirectory(path, c.owner);
    EXPECT_EQ(!problem, c.usable) << problem.value_or("");
    if (problem) {
      EXPECT_NE(problem->find(path.string()), std::string::npos) << *problem;
    }
    EXPECT_EQ(modeOf(path), c.modeAfter);
  }
  // Parents that had to be made are private as well, not just the last folder.
  EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);
  EXPECT_EQ(modeOf(dir.path() / "a" / "b"), 0700u);
}

TEST(AtomicFile, TemporariesOfNameOnlyWhatAWriterLeaves) {
  test::TempDir dir;
  auto file = dir.path() / "store.json";
  // The accepted names have a decimal number and twelve hex digits after ".tmp.". The others fail
  // on one part each: "0123" is too short, and an empty number or "42x" is no number.
  const char* names[] = {"store.json.tmp.4242.0123456789ab", "store.json.tmp.1.ffffffffffff",
                         // not of this file, or not of the writer's form
                         "other.json.tmp.4242.0123456789ab", "store.json.tmp.notes", "store.json.tmp.4242.0123",
                         "store.json.tmp..0123456789ab", "store.json.tmp.42x.0123456789ab", "store.json"};
  for (const char* n : names) ASSERT_TRUE(fs::writeFileAtomically(dir.path() / n, "{}"));
  auto found = fs::temporariesOf(file);
  // A folder may be listed in any order, so the result is sorted before it is compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::filesystem::path>{dir.path() / "store.json.tmp.1.ffffffffffff",
                                                       dir.path() / "store.json.tmp.4242.0123456789ab"}));
  // A write that completes leaves no temporary of its own.
  ASSERT_TRUE(fs::writeFileAtomically(file, "content"));
  // Still the two planted above: the write adds none and does not clear away those already there.
  EXPECT_EQ(fs::temporariesOf(file).size(), 2u);
}

TEST(AtomicFile, ReadCanRefuseALink) {
  test::TempDir dir;
  ASSERT_TRUE(fs::writeFileAtomically(dir.path() / "target", "secret"));
  std::filesystem::create_symlink(dir.path() / "target", dir.path() / "link");
  // Links are followed unless the caller asks otherwise; refuse turns down the link but still
  // reads the target under its own name.
  EXPECT_EQ(fs::readFile(dir.path() / "link"), "secret");
  EXPECT_EQ(fs::readFile(dir.path() / "link", fs::Links::refuse), std::nullopt);
  EXPECT_EQ(fs::readFile(dir.path() / "target", fs::Links::refuse), "secret");
}

}  // namespace
}  // namespace atomicFileTest
}  // namespace wren
