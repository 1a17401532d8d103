/*
 * Checks how a desktop entry is found in the data folders and how a list of launcher programs is
 * tried on it. The tests build the folders in a temporary directory and point XDG_DATA_HOME and
 * XDG_DATA_DIRS at them while they run. The launchers are real shell scripts that append their
 * name and arguments to one log, so the log shows which ran, in what order and with what. The
 * environment belongs to the whole process, so these tests must not share it with others running
 * in parallel threads.
 */
#include "platform/desktop/DesktopEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"

namespace wren {
namespace desktopEntryTest {
namespace {

namespace fsys = std::filesystem;

// Sets an environment variable for one scope.
struct EnvSet {
  EnvSet(const char* name, const std::string& value) : name(name) {
    // The old value is copied into a string because setenv may invalidate what getenv returned.
    if (const char* v = std::getenv(name)) before = v;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that was unset before is removed again and not set to empty, since a reader can
  // tell the two apart.
  ~EnvSet() {
    if (before) {
      ::setenv(name, before->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Held as a pointer, so the text must outlive this object; string literals do.
  const char* name;
  std::optional<std::string> before;
};

// A launcher program: records its arguments, then does what `tail` says.
fsys::path launcher(const fsys::path& dir, const std::string& name, const std::string& tail) {
  const auto p = dir / name;
  // The unnamed stream closes at the end of this statement, so the script is complete before
  // anything runs it. "$*" joins the arguments with spaces, which gives a line such as "working
  // net".
  std::ofstream(p) << "#!/bin/sh\nprintf '%s %s\\n' '" << name << "' \"$*\" >> '" << (dir / "log").string() << "'\n"
                   << tail << "\n";
  ::chmod(p.c_str(), 0700);
  return p;
}

TEST(DesktopEntry, LocatesInTheDataFoldersInOrderAndRefusesPaths) {
  test::TempDir dir;
  fsys::create_directories(dir.path() / "home/applications");
  fsys::create_directories(dir.path() / "a/applications");
  fsys::create_directories(dir.path() / "b/applications");
  // The home folder stays empty while a and b both get the entry, so the answer shows that the
  // search passes over a folder without it and stops at the first match.
  std::ofstream(dir.path() / "b/applications/net.desktop") << "[Desktop Entry]\n";
  std::ofstream(dir.path() / "a/applications/net.desktop") << "[Desktop Entry]\n";
  EnvSet home("XDG_DATA_HOME", (dir.path() / "home").string());
  EnvSet dirs("XDG_DATA_DIRS", (dir.path() / "a").string() + ":" + (dir.path() / "b").string());
  EXPECT_EQ(DesktopEntry::locate("net.desktop"), dir.path() / "a/applications/net.desktop");
  EXPECT_EQ(DesktopEntry::locate("missing.desktop"), std::nullopt);
  // Seen from the applications folder this path leads to a real file, so it is refused for its
  // form and not for want of a file.
  EXPECT_EQ(DesktopEntry::locate("../applications/net.desktop"), std::nullopt);
  EXPECT_EQ(DesktopEntry::locate(""), std::nullopt);
  // The system reads a name up to its first NUL: "net.desktop" must not answer for these.
  EXPECT_EQ(DesktopEntry::locate(std::string("net.desktop\0", 12)), std::nullopt);
  EXPECT_EQ(DesktopEntry::locate(std::string("net.desktop\0.evil", 17)), std::nullopt);
}

TEST(DesktopEntry, EachLauncherIsTriedUntilOneStartsAndStays) {
  test::TempDir dir;
  fsys::create_directories(dir.path() / "data/applications");
  const auto entry = dir.path() / "data/applications/net.desktop";
  std::ofstream(entry) << "[Desktop Entry]\n";
  EnvSet home("XDG_DATA_HOME", (dir.path() / "data").string());
  // This folder does not exist, which keeps entries installed on the machine out of the search.
  EnvSet dirs("XDG_DATA_DIRS", (dir.path() / "none").string());
  const auto failing = launcher(dir.path(), "failing", "exit 4");
  const auto working = launcher(dir.path(), "working", "exit 0");
  // exec replaces the shell with sleep, so the process that was started is itself the one that
  // stays, and for longer than the 1500 ms passed to launch().
  const auto staying = launcher(dir.path(), "staying", "exec sleep 3");
  struct Case {
    const char* name;
    // The flag picks the argument: false passes the entry's full path, true its name without the
    // ending, here "net".
    std::vector<DesktopEntry::Launcher> launchers;
    bool opened;
    std::string log;
  };
  const Case cases[] = {
      {"first fails, second by name works", {{{failing.string()}, false}, {{working.string()}, true}}, true,
       "failing " + entry.string() + "\nworking net\n"},
      {"one that stays counts", {{{staying.string()}, false}}, true, "staying " + entry.string() + "\n"},
      {"none starts", {{{failing.string()}, false}, {{"/nonexistent/launcher"}, true}}, false,
       "failing " + entry.string() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripts append to the log, so the lines of the case before must go first.
    fsys::remove(dir.path() / "log");
    EXPECT_EQ(DesktopEntry::launch("net.desktop", std::chrono::milliseconds(1500), c.launchers), c.opened);
    std::ifstream in(dir.path() / "log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.log);
  }
  // An entry that is not installed starts nothing.
  fsys::remove(dir.path() / "log");
  // This launcher would succeed, so the false result and the absent log come from the entry not
  // being found.
  EXPECT_FALSE(DesktopEntry::launch("other.desktop", std::chrono::milliseconds(500), {{{working.string()}, false}}));
  EXPECT_FALSE(fsys::exists(dir.path() / "log"));
}

}  // namespace
}  // namespace desktopEntryTest
}  // namespace wren
