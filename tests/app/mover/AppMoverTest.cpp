/*
 * Exercises moving the app file into the applications folder, the trash, the relaunch and the
 * mount helpers against real files in a temporary directory. App files are small text manifests,
 * and the fixture's `mover()` wires an `AppMover` to callbacks that read those manifests and the
 * fixture's own fields. A test therefore sets the scene first, by writing files and filling
 * `runningCopies`, `mount` or `afterExitStarts`, then runs the mover and checks the returned
 * result, the folders and the trash. Process handling is tested with real forked children, which
 * have to be reaped. Mount parsing runs on hand-written mountinfo text instead of the system's
 * own.
 */
#include "app/mover/AppMover.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Trash.h"
#include "platform/process/ProcessControl.h"
#include "support/TempDir.h"

namespace wren {
namespace appMoverTest {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// The identifier that makes a manifest count as this app. Files written with another one, such as
// "org.other", play foreign apps that have to be left alone.
constexpr const char* kId = "test.wren.direct";

// A test app file: its manifest is its text; "sig=ok" stands for a signature that checks out.
void writeApp(const fsys::path& p, const std::string& id, long long build, bool signedOk = true) {
  fsys::create_directories(p.parent_path());
  std::ofstream(p) << "id=" << id << "\nbuild=" << build << "\nsig=" << (signedOk ? "ok" : "bad") << "\n";
}

// Stands in for reading a real app file's metadata. An unreadable file or one without an "id="
// line gives nullopt, so it counts as no app at all; a missing "build=" line leaves the default
// build, and one that is not a number throws from `stoll`.
std::optional<AppMover::AppFileInfo> readApp(const fsys::path& p) {
  auto text = fs::readFile(p);
  if (!text) return std::nullopt;
  AppMover::AppFileInfo info;
  std::istringstream in(*text);
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    if (line.rfind("id=", 0) == 0) {
      info.identifier = line.substr(3);
      any = true;
    }
    if (line.rfind("build=", 0) == 0) info.build = std::stoll(line.substr(6));
  }
  if (!any) return std::nullopt;
  return info;
}

// A child that ignores SIGTERM (or not) and waits to be ended; reaped by the test.
pid_t startStubborn(bool ignoreTerm) {
  // The child never returns into the test framework: it sleeps up to 600 times 0.1 s, about a
  // minute, and leaves through `_exit`, which skips the exit handlers and stream flushing
  // inherited from the parent. The time limit keeps a forgotten child from living on.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
    for (int i = 0; i < 600; ++i) ::usleep(100000);
    ::_exit(0);
  }
  return pid;
}

// Gives each test a fresh home with Applications and Downloads folders and a trash path that does
// not exist yet. The callbacks built in `mover()` hold `this`, so a mover must not outlive the
// fixture, and changes to the fields take effect even on a mover that already exists.
class AppMoverTest : public ::testing::Test {
 protected:
  AppMoverTest() {
    fsys::create_directories(apps);
    fsys::create_directories(downloads);
  }
  ~AppMoverTest() override {
    // Ends and reaps what a test left running, also when an assertion made it return early. A test
    // that has reaped its children itself must clear the list, because the system may hand their
    // pids to other processes.
    for (pid_t p : children) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }

  AppMover mover(fsys::path from, long long build = 42) {
    AppMover::Options o;
    o.applications = apps;
    o.installPrefixes = {root / "usr"};
    o.identifier = kId;
    o.build = build;
    o.running = std::move(from);
    o.homeTrash = trashDir;
    // Short enough for a test, yet long enough to measure: `ReplacesAnOlderRunningCopy` expects
    // the whole move to take at least this long when a process ignores SIGTERM.
    o.quitDeadline = 300ms;
    o.quitPoll = 10ms;
    AppMover::System s;
    s.info = readApp;
    // The signature check is a text search, so a file that cannot be read fails it just as
    // "sig=bad" does.
    s.verify = [](const fsys::path& p) {
      auto t = fs::readFile(p);
      return t && t->find("sig=ok") != std::string::npos;
    };
    // Looks up by file name alone, not by folder, so tests key `runningCopies` with names such as
    // "d.AppImage". A name that is not listed has no processes.
    s.processesOf = [this](const fsys::path& p) {
      auto it = runningCopies.find(p.filename().string());
      return it == runningCopies.end() ? std::vector<pid_t>{} : it->second;
    };
    // The same answer for whatever path is asked about: nullopt, the default, means not running
    // from an image.
    s.imageMount = [this](const fsys::path&) { return mount; };
    s.log = [this](const std::string&, const std::string& line) { logs.push_back(line); };
    // Nothing is started. The program is recorded only when the arrangement is set to succeed, so
    // an empty `afterExit` goes together with a false result.
    s.startAfterExit = [this](pid_t, const std::vector<std::string>& program,
                              const std::optional<std::vector<std::string>>&) {
      if (afterExitStarts) afterExit.push_back(program);
      return afterExitStarts;
    };
    return AppMover(o, s);
  }

  // Names in the trash's "files" folder, sorted because directory order is unspecified. With the
  // error code overload a trash that was never made gives an empty list instead of throwing.
  std::vector<std::string> trashed() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fsys::directory_iterator(trashDir / "files", ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir dir;
  // Members are initialised in declaration order, so `dir` has to stay above `root`, and `root`
  // above the paths built from it. The canonical form removes links from the temporary path, which
  // keeps expected paths equal to resolved ones.
  fsys::path root = fsys::canonical(dir.path());
  fsys::path home = root / "home";
  fsys::path apps = home / "Applications";
  fsys::path downloads = home / "Downloads";
  fsys::path trashDir = home / ".local/share/Trash";
  std::map<std::string, std::vector<pid_t>> runningCopies;
  bool afterExitStarts = true;
  std::vector<std::vector<std::string>> afterExit;
  std::optional<fsys::path> mount;
  std::vector<std::string> logs;
  std::vector<pid_t> children;
};

TEST_F(AppMoverTest, MovesFromDownloads) {
  auto src = downloads / "wren-42.AppImage";
  writeApp(src, kId, 42);
  auto m = mover(src);
  EXPECT_FALSE(m.isInPlace());
  auto r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->target, apps / "Wren VPN.AppImage");
  EXPECT_EQ(r->original, src);
  EXPECT_EQ(r->eject, std::nullopt);
  // The source is still there after the move: `run` copies and reports the old file in `original`,
  // leaving its removal to a later step.
  EXPECT_EQ(fs::readFile(r->target), fs::readFile(src));
  struct stat st{};
  ASSERT_EQ(::stat(r->target.c_str(), &st), 0);
  // `writeApp` creates files without execute permission, so this bit can only come from the move.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  // From the new place the copy is in place and nothing else is installed.
  auto moved = mover(r->target);
  EXPECT_TRUE(moved.isInPlace());
  EXPECT_EQ(moved.installedElsewhere(), std::nullopt);
  EXPECT_EQ(mover(src).installedElsewhere(), r->target);
}

// Under umask 000 every folder the move makes still keeps other users out: the applications folder
// (whose app file the autostart entry and the relaunch start) and the trash's folders. Tests cannot
// switch users here, so the modes are what is checked.
TEST_F(AppMoverTest, FoldersTheMoveMakesHaveTheirOwnModesWhateverTheUmask) {
  // Removes the folder the fixture made, so that the move has to create it and its mode can be
  // checked.
  fsys::remove_all(apps);
  auto src = downloads / "wren-42.AppImage";
  writeApp(src, kId, 42);
  // The umask belongs to the whole process. It is restored before the first ASSERT, since a
  // failing ASSERT returns from the test and would leave 0 in force for the tests after it.
  const mode_t before = ::umask(0);
  auto r = mover(src).run();
  // The copy left behind goes to the trash, which is made on the way.
  const auto trashedOriginal = Trash(trashDir, {downloads}).moveToTrash(src);
  ::umask(before);
  ASSERT_TRUE(r);
  // `moveToTrash` returns nullopt on success and the reason on failure, so a false value is the
  // good case here.
  ASSERT_FALSE(trashedOriginal) << *trashedOriginal;
  auto mode = [](const fsys::path& p) {
    struct stat st{};
    // A path that cannot be examined yields 07777, which matches none of the expected modes and so
    // fails the comparison.
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
  };
  EXPECT_EQ(mode(apps), 0755u);
  EXPECT_EQ(mode(r->target), 0755u);
  ASSERT_EQ(trashed(), std::vector<std::string>{"wren-42.AppImage"});
  for (const auto& folder : {trashDir, trashDir / "files", trashDir / "info"}) {
    EXPECT_EQ(mode(folder), 0700u) << folder;
  }
}

TEST_F(AppMoverTest, ARelaunchThatCannotBeArrangedStartsNothing) {
  auto src = downloads / "wren-42.AppImage";
  writeApp(src, kId, 42);
  auto r = mover(src).run();
  ASSERT_TRUE(r);
  // Opened at once, the new copy would find this process still holding the session's instance name,
  // hand over to it and end: the relaunch waits for this process or does not happen.
  for (bool arranged : {true, false}) {
    SCOPED_TRACE(arranged);
    afterExitStarts = arranged;
    afterExit.clear();
    logs.clear();
    EXPECT_EQ(mover(src).relaunch(MoveRelaunch{r->target, std::nullopt, std::nullopt}), arranged);
    ASSERT_EQ(afterExit.size(), arranged ? 1u : 0u);
    if (arranged) {
      EXPECT_EQ(afterExit[0], std::vector<std::string>{r->target.string()});
    } else {
      EXPECT_NE(std::find(logs.begin(), logs.end(), "the relaunch could not be arranged"), logs.end());
    }
  }
}

TEST_F(AppMoverTest, FromAnImageNothingIsTrashedAndTheImageIsEjected) {
  // The source lies below the mount point, as an app file opened from a mounted image does. It
  // cannot be trashed there, hence no `original`, and the mount is handed back for ejecting.
  auto src = root / "mnt/img/Wren VPN.AppImage";
  writeApp(src, kId, 42);
  mount = root / "mnt/img";
  auto r = mover(src).run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->original, std::nullopt);
  EXPECT_EQ(r->eject, mount);
}

TEST_F(AppMoverTest, ReusesASameOrNewerCopyAndTrashesDuplicates) {
  auto src = downloads / "wren.AppImage";
  writeApp(src, kId, 42);
  // Against the running build 42, the copy with build 50 is kept as the target, build 10 of the
  // same identifier is a duplicate for the trash, and the foreign app stays although its build is
  // lowest.
  writeApp(apps / "Wren VPN.AppImage", kId, 50);
  writeApp(apps / "Wren old.AppImage", kId, 10);
  writeApp(apps / "Other.AppImage", "org.other", 1);
  auto r = mover(src).run();
  ASSERT_TRUE(r);
  EXPECT_EQ(readApp(r->target)->build, 50) << "nothing copied";
  EXPECT_EQ(trashed(), std::vector<std::string>{"Wren old.AppImage"});
  EXPECT_TRUE(fsys::exists(apps / "Other.AppImage"));
  // The trash entry says where the file was, as file managers expect.
  auto info = fs::readFile(trashDir / "info/Wren old.AppImage.trashinfo");
  ASSERT_TRUE(info);
  // `rfind` at position 0 is a prefix test, used because the deletion date that follows varies.
  // The blank in the name is written as %20.
  EXPECT_EQ(info->rfind("[Trash Info]\nPath=" + apps.string() + "/Wren%20old.AppImage\nDeletionDate=", 0), 0u)
      << *info;
}

TEST_F(AppMoverTest, ANewerCopyThatFailsItsCheckIsReplaced) {
  auto src = downloads / "wren.AppImage";
  writeApp(src, kId, 42);
  // Build 50 would win over 42 by number, but its manifest says "sig=bad". It goes to the trash
  // and the checked build 42 takes its name.
  writeApp(apps / "Wren VPN.AppImage", kId, 50, false);
  auto r = mover(src).run();
  ASSERT_TRUE(r);
  EXPECT_EQ(readApp(r->target)->build, 42);
  EXPECT_EQ(trashed(), std::vector<std::string>{"Wren VPN.AppImage"});
}

TEST_F(AppMoverTest, ReplacesAnOlderRunningCopy) {
  auto src = downloads / "wren.AppImage";
  writeApp(src, kId, 42);
  writeApp(apps / "Wren VPN.AppImage", kId, 10);
  pid_t polite = startStubborn(false), stubborn = startStubborn(true);
  children = {polite, stubborn};
  ::usleep(50000);  // let the stubborn one install its handler
  runningCopies["Wren VPN.AppImage"] = {polite, stubborn};
  // Times the whole move: the first child dies from SIGTERM, while the second ignores it and holds
  // the move up until the 300 ms deadline, after which SIGKILL follows. The wait statuses below
  // tell the two endings apart.
  auto start = std::chrono::steady_clock::now();
  auto r = mover(src).run();
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r);
  EXPECT_EQ(readApp(r->target)->build, 42);
  EXPECT_EQ(trashed(), std::vector<std::string>{"Wren VPN.AppImage"});
  int status = 0;
  ASSERT_EQ(::waitpid(polite, &status, 0), polite);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  ASSERT_EQ(::waitpid(stubborn, &status, 0), stubborn);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended after the deadline";
  // Both children are reaped by now, so the destructor must not signal their pids again.
  children.clear();
  EXPECT_GE(took, 300ms);
}

TEST_F(AppMoverTest, AFailedSignatureLeavesNothingBehind) {
  auto src = downloads / "wren.AppImage";
  writeApp(src, kId, 42, false);
  EXPECT_EQ(mover(src).run(), std::nullopt);
  EXPECT_TRUE(fsys::is_empty(apps)) << "no copy, no temporary file";
  EXPECT_TRUE(fsys::exists(src));
}

TEST_F(AppMoverTest, AnotherAppHoldsTheName) {
  auto src = downloads / "wren.AppImage";
  writeApp(src, kId, 42);
  // The usual name belongs to a foreign app, which is neither overwritten nor trashed; the mover
  // falls back to the "(Direct)" name. There is no third choice.
  writeApp(apps / "Wren VPN.AppImage", "org.other", 1);
  auto r = mover(src).run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->target, apps / "Wren VPN (Direct).AppImage");
  // Both names held by others: the move fails and nothing changes.
  fsys::remove(r->target);
  writeApp(apps / "Wren VPN (Direct).AppImage", "org.third", 1);
  EXPECT_EQ(mover(src).run(), std::nullopt);
  EXPECT_TRUE(trashed().empty());
}

TEST_F(AppMoverTest, RunningFromTheTargetOnlyRelaunches) {
  auto target = apps / "Wren VPN.AppImage";
  writeApp(target, kId, 42);
  auto r = mover(target).run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->target, target);
  // Source and target are one file, so reporting an original here would send the app itself to the
  // trash.
  EXPECT_EQ(r->original, std::nullopt);
}

TEST_F(AppMoverTest, InPlaceRules) {
  writeApp(root / "usr/lib/wren/wren", kId, 42);
  EXPECT_TRUE(mover(root / "usr/lib/wren/wren").isInPlace()) << "the install prefix counts as in place";
  writeApp(apps / "Wren VPN.AppImage", kId, 40);
  // A copy running from the install prefix does not look for another in the applications folder,
  // even though one with this identifier is there.
  EXPECT_EQ(mover(root / "usr/lib/wren/wren").installedElsewhere(), std::nullopt);
  // "ApplicationsOld" begins with the same letters as "Applications", so a plain string prefix
  // test would wrongly take it as in place. The match has to go by whole path components; a
  // subfolder such as "sub" does count.
  writeApp(home / "ApplicationsOld/x.AppImage", kId, 42);
  EXPECT_FALSE(mover(home / "ApplicationsOld/x.AppImage").isInPlace());
  EXPECT_TRUE(mover(apps / "sub/x.AppImage").isInPlace());
  // The installed copy has build 40: it is older than a running 42, but not older than a running
  // 40.
  EXPECT_TRUE(mover(home / "ApplicationsOld/x.AppImage").installedIsOlder());
  EXPECT_FALSE(mover(home / "ApplicationsOld/x.AppImage", 40).installedIsOlder());
}

TEST_F(AppMoverTest, CleanUpAtLaunchKeepsNewerAndRunningCopies) {
  auto target = apps / "Wren VPN.AppImage";
  writeApp(target, kId, 42);
  // Measured against the target's build 42: a (41) is older and c (42) is equal, so both go; b
  // (43) is newer and stays.
  writeApp(apps / "a.AppImage", kId, 41);
  writeApp(apps / "b.AppImage", kId, 43);
  writeApp(apps / "c.AppImage", kId, 42);
  writeApp(apps / "d.AppImage", kId, 1);
  // The pid is just a number that makes the process list non-empty. Without it d, with build 1,
  // would be trashed like a.
  runningCopies["d.AppImage"] = {12345};
  mover(downloads / "x.AppImage").cleanUpDuplicates();
  EXPECT_TRUE(trashed().empty()) << "only from the canonical place";
  mover(target).cleanUpDuplicates();
  EXPECT_EQ(trashed(), (std::vector<std::string>{"a.AppImage", "c.AppImage"}));
}

TEST_F(AppMoverTest, TrashStaysInsideItsRoots) {
  Trash trash(trashDir, {apps});
  writeApp(downloads / "outside.AppImage", kId, 1);
  // A returned value means the move was refused, so the EXPECT_TRUE checks here expect refusals
  // and the comparisons with nullopt expect success.
  EXPECT_TRUE(trash.moveToTrash(downloads / "outside.AppImage"));
  EXPECT_TRUE(trash.moveToTrash(apps / "../Downloads/outside.AppImage")) << "dot-dot leads out";
  fsys::create_symlink(downloads, apps / "linked");
  EXPECT_TRUE(trash.moveToTrash(apps / "linked/outside.AppImage")) << "a linked folder leads out";
  fsys::create_symlink(downloads / "outside.AppImage", apps / "link.AppImage");
  EXPECT_TRUE(trash.moveToTrash(apps / "link.AppImage")) << "a link to a file outside";
  EXPECT_TRUE(fsys::exists(downloads / "outside.AppImage"));
  EXPECT_TRUE(trash.moveToTrash(apps)) << "a root itself";
  // Two items of one name: the second gets a free name.
  writeApp(apps / "x.AppImage", kId, 1);
  EXPECT_EQ(trash.moveToTrash(apps / "x.AppImage"), std::nullopt);
  writeApp(apps / "x.AppImage", kId, 2);
  EXPECT_EQ(trash.moveToTrash(apps / "x.AppImage"), std::nullopt);
  // The suffix goes on the whole name, and the file and its info entry get the same one; otherwise
  // the entry would describe the wrong item.
  EXPECT_TRUE(fsys::exists(trashDir / "files/x.AppImage.2"));
  EXPECT_TRUE(fsys::exists(trashDir / "info/x.AppImage.2.trashinfo"));
  // Slashes stay as they are, while a blank becomes %20 and the percent sign itself %25, so that
  // decoding gives the name back.
  EXPECT_EQ(Trash::infoText("/home/u/a b%.AppImage", "2026-01-01T00:00:00"),
            "[Trash Info]\nPath=/home/u/a%20b%25.AppImage\nDeletionDate=2026-01-01T00:00:00\n");
}

TEST_F(AppMoverTest, ImageMountFromMountinfo) {
  auto info = root / "mountinfo";
  // Mountinfo writes a blank in a mount point as the octal escape \040, which has to be decoded
  // before paths are compared. The first image's type also holds raw blanks, so fields after the
  // dash cannot be counted by blanks alone. The root mount covers all paths but is writable, so
  // /home/u/x has no image.
  std::ofstream(info) << "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                         "90 22 0:50 / /tmp/.mount_Wren\\040VPN ro,nosuid,nodev - fuse.Wren VPN.AppImage Wren rw\n"
                         "91 22 7:0 / /media/u/disk ro,nosuid - squashfs /dev/loop0 ro\n"
                         "92 22 8:2 / /media/u/usb rw,nosuid - vfat /dev/sdb1 rw\n";
  EXPECT_EQ(AppMover::imageMountOf("/tmp/.mount_Wren VPN/AppRun", info), fsys::path("/tmp/.mount_Wren VPN"));
  EXPECT_EQ(AppMover::imageMountOf("/media/u/disk/Wren VPN.AppImage", info), fsys::path("/media/u/disk"));
  EXPECT_EQ(AppMover::imageMountOf("/media/u/usb/Wren VPN.AppImage", info), std::nullopt) << "writable";
  EXPECT_EQ(AppMover::imageMountOf("/home/u/x", info), std::nullopt);
}

// The running copy is the app-file runtime's APPIMAGE only when that names an absolute path; anything
// else (unset, empty, relative) falls back to this process's own executable.
TEST(AppMoverPlaces, RunningAppFileTakesOnlyAnAbsoluteAppImage) {
  const char* before = std::getenv("APPIMAGE");
  // Copied into a string because the pointer from `getenv` may no longer be valid once the
  // variable is changed below.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  std::error_code ec;
  const fsys::path exe = fsys::read_symlink("/proc/self/exe", ec);
  ASSERT_FALSE(ec);
  const struct {
    const char* value;
    fsys::path expected;
  } cases[] = {
      {nullptr, exe},
      {"", exe},
      {"Wren VPN.AppImage", exe},
      {"./Wren VPN.AppImage", exe},
      {"/home/u/Downloads/Wren VPN.AppImage", "/home/u/Downloads/Wren VPN.AppImage"},
  };
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("APPIMAGE", c.value, 1);
    } else {
      ::unsetenv("APPIMAGE");
    }
    EXPECT_EQ(AppMover::runningAppFile(), c.expected) << (c.value ? c.value : "(unset)");
  }
  // Puts the variable back as it was, unset included, because later tests in this process share
  // the environment.
  if (saved) {
    ::setenv("APPIMAGE", saved->c_str(), 1);
  } else {
    ::unsetenv("APPIMAGE");
  }
}

// The unmount command is an argument vector: an absolute program and the mount point as one last
// argument, blanks and a leading dash in its name included, never a shell line.
TEST(AppMoverPlaces, UnmountCommandKeepsTheMountPointOneArgument) {
  // The second point would be split, or run a second command, if it ever passed through a shell.
  for (const char* point : {"/tmp/.mount_Wren VPN", "/media/u/-rf ; reboot", "/media/u/disk"}) {
    auto command = AppMover::unmountCommand(point);
    if (command.empty()) GTEST_SKIP() << "neither fusermount nor umount is installed";
    EXPECT_TRUE(fsys::path(command.front()).is_absolute()) << command.front();
    EXPECT_EQ(::access(command.front().c_str(), X_OK), 0) << command.front();
    EXPECT_EQ(command.back(), point);
    // Two shapes are accepted: program and mount point, or program, "-u" and mount point.
    EXPECT_TRUE(command.size() == 2 || (command.size() == 3 && command[1] == "-u")) << command.size();
  }
}

TEST(ProcessControlTest, StartsOnlyAfterTheProcessEnds) {
  test::TempDir dir;
  auto marker = dir.path() / "started";
  pid_t old = startStubborn(false);
  ASSERT_GT(old, 0);
  const char* touch = ::access("/usr/bin/touch", X_OK) == 0 ? "/usr/bin/touch" : "/bin/touch";
  ASSERT_TRUE(ProcessControl::startAfterExit(old, {touch, marker.string()}));
  // Gives a start that does not wait time to show itself; the marker must still be absent and the
  // old process alive.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fsys::exists(marker)) << "started while the old process still ran";
  EXPECT_TRUE(ProcessControl::alive(old));
  ::kill(old, SIGTERM);
  ::waitpid(old, nullptr, 0);
  EXPECT_FALSE(ProcessControl::alive(old));
  // Polls for up to 500 times 20 ms, 10 s in all, and stops as soon as the marker appears, so a
  // slow machine does not fail the test. The old process is reaped above because an ended child
  // remains as a zombie until its parent waits for it.
  for (int i = 0; i < 500 && !fsys::exists(marker); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fsys::exists(marker));
}

}  // namespace
}  // namespace appMoverTest
}  // namespace wren

namespace wren {
namespace appMoverTest {
namespace {

TEST_F(AppMoverTest, LeftoverImagesOfThisAppAreEjectedAtLaunch) {
  auto ours = root / "mnt/ours";
  auto other = root / "mnt/other";
  writeApp(ours / "Wren VPN.AppImage", kId, 42);
  writeApp(other / "Tool.AppImage", "org.other", 1);
  std::vector<fsys::path> unmounted;
  // Builds its own mover because `mover()` leaves the two mount callbacks unset. They refer to
  // this test's locals, so the movers are used within the test.
  auto make = [&](fsys::path from) {
    AppMover::Options o;
    o.applications = apps;
    o.identifier = kId;
    o.build = 42;
    o.running = std::move(from);
    o.homeTrash = trashDir;
    AppMover::System s;
    s.info = readApp;
    s.mountedImages = [&] { return std::vector<fsys::path>{ours, other}; };
    s.unmountImage = [&](const fsys::path& p) {
      unmounted.push_back(p);
      return true;
    };
    return AppMover(o, s);
  };
  make(downloads / "x.AppImage").ejectLeftoverImages();
  EXPECT_TRUE(unmounted.empty()) << "only from the applications folder";
  make(apps / "Wren VPN.AppImage").ejectLeftoverImages();
  // Both images are offered, but only the one holding an app file with this identifier is
  // unmounted.
  EXPECT_EQ(unmounted, std::vector<fsys::path>{ours});
  auto info = root / "mountinfo";
  std::ofstream(info) << "90 22 0:50 / /tmp/.mount_a ro,nosuid - fuse.x x rw\n"
                         "91 22 8:2 / /media/u/usb rw - vfat /dev/sdb1 rw\n"
                         "92 22 7:1 / /media/u/odd\\134name ro - squashfs /dev/loop1 ro\n";
  // \134 is the octal escape for a backslash, so the last mount is named odd\name. The writable
  // usb mount is left out and the others keep their order in the file.
  EXPECT_EQ(AppMover::imageMounts(info),
            (std::vector<fsys::path>{"/tmp/.mount_a", "/media/u/odd\\name"}));
}

}  // namespace
}  // namespace appMoverTest
}  // namespace wren
