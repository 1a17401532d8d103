// The snapshot tool's output folder: which folders it takes and refuses, how it writes a file, and
// the exit status and report of runs that could not write every file.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"
#include "ui/snapshot/SnapshotFolder.h"

namespace wren::ui::Snapshot {
namespace snapshotFolderTest {
namespace {

namespace fs = std::filesystem;
using wren::test::TempDir;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

EnvReader fromMap(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(SnapshotFolder, TakesOnlyAFolderOfTheUsersOwn) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "mine");
  fs::create_directories(tmp.path() / "target");
  fs::create_symlink(tmp.path() / "target", tmp.path() / "link");
  std::ofstream(tmp.path() / "file") << "x";
  // A folder of another user: one made and given away where we may (root), else the root folder.
  std::string foreign = "/";
  if (::geteuid() == 0) {
    foreign = (tmp.path() / "foreign").string();
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  const struct {
    std::string path;
    Folder::Refusal refusal;
  } cases[] = {
      {(tmp.path() / "mine").string(), Folder::Refusal::none},
      {(tmp.path() / "new" / "deeper" / "shots").string(), Folder::Refusal::none},
      {(tmp.path() / "link").string(), Folder::Refusal::link},
      // A trailing slash or "." step does not look through the link.
      {(tmp.path() / "link").string() + "/", Folder::Refusal::link},
      {(tmp.path() / "link").string() + "//", Folder::Refusal::link},
      {(tmp.path() / "link").string() + "/.", Folder::Refusal::link},
      {(tmp.path() / "link").string() + "/./", Folder::Refusal::link},
      {(tmp.path() / "mine").string() + "/", Folder::Refusal::none},
      {(tmp.path() / "file").string(), Folder::Refusal::notDirectory},
      {(tmp.path() / "file" / "sub").string(), Folder::Refusal::cannotMake},
      {foreign, Folder::Refusal::foreign},
      {"", Folder::Refusal::cannotMake},
  };
  for (const auto& c : cases) {
    const Folder folder = Folder::openPath(c.path);
    EXPECT_EQ(folder.refusal(), c.refusal) << c.path;
    EXPECT_EQ(folder.usable(), c.refusal == Folder::Refusal::none) << c.path;
    if (!folder.usable()) {
      EXPECT_FALSE(folder.write("a.png", "x")) << c.path;
    }
  }
  // A folder it made is private; nothing was written through the link.
  EXPECT_EQ(modeOf(tmp.path() / "new" / "deeper" / "shots"), 0700u);
  EXPECT_TRUE(fs::is_empty(tmp.path() / "target"));
}

TEST(SnapshotFolder, WritesPrivateFilesByRenameAndNeverThroughALink) {
  TempDir tmp;
  const Folder folder = Folder::openPath((tmp.path() / "out").string());
  ASSERT_TRUE(folder.usable());

  ASSERT_TRUE(folder.write("dark-connect.png", "first"));
  ASSERT_TRUE(folder.write("dark-connect.png", "second"));
  EXPECT_EQ(contents(tmp.path() / "out" / "dark-connect.png"), "second");
  EXPECT_EQ(modeOf(tmp.path() / "out" / "dark-connect.png"), 0600u);
  EXPECT_TRUE(folder.holds("dark-connect.png"));

  // A link planted under a file's name is replaced; the file it points at is left alone.
  std::ofstream(tmp.path() / "victim") << "keep";
  fs::create_symlink(tmp.path() / "victim", tmp.path() / "out" / "light-connect.png");
  EXPECT_FALSE(folder.holds("light-connect.png"));
  ASSERT_TRUE(folder.write("light-connect.png", "picture"));
  EXPECT_EQ(contents(tmp.path() / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "out" / "light-connect.png"));
  EXPECT_EQ(contents(tmp.path() / "out" / "light-connect.png"), "picture");

  // Only plain names inside the folder.
  for (const char* name : {"", ".", "..", "../escape.png", "sub/a.png", "/tmp/a.png"}) {
    EXPECT_FALSE(folder.write(name, "x")) << name;
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "escape.png"));
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmp.path() / "out")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dark-connect.png", "light-connect.png"}));
}

TEST(SnapshotFolder, DefaultIsPrivateInTheRuntimeDirectoryElseFresh) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "run");
  fs::create_directories(tmp.path() / "planted");
  fs::create_directories(tmp.path() / "run2");
  fs::create_symlink(tmp.path() / "planted", tmp.path() / "run2" / "wren-shots");
  const struct {
    std::map<std::string, std::string> vars;
    std::function<bool(const std::string&)> place;
  } cases[] = {
      {{{"XDG_RUNTIME_DIR", (tmp.path() / "run").string()}, {"TMPDIR", tmp.path().string()}},
       [&](const std::string& p) { return p == (tmp.path() / "run" / "wren-shots").string(); }},
      // No runtime directory, or a link planted in it: a fresh temporary folder.
      {{{"TMPDIR", tmp.path().string()}},
       [&](const std::string& p) { return p.starts_with((tmp.path() / "wren-shots-").string()); }},
      {{{"XDG_RUNTIME_DIR", (tmp.path() / "run2").string()}, {"TMPDIR", tmp.path().string()}},
       [&](const std::string& p) { return p.starts_with((tmp.path() / "wren-shots-").string()); }},
      {{{"XDG_RUNTIME_DIR", "relative"}, {"TMPDIR", tmp.path().string()}},
       [&](const std::string& p) { return p.starts_with((tmp.path() / "wren-shots-").string()); }},
  };
  for (const auto& c : cases) {
    const Folder folder = Folder::open(fromMap(c.vars));
    ASSERT_TRUE(folder.usable()) << folder.path();
    EXPECT_TRUE(c.place(folder.path())) << folder.path();
    EXPECT_EQ(modeOf(folder.path()), 0700u) << folder.path();
  }
  EXPECT_TRUE(fs::is_empty(tmp.path() / "planted"));
}

// Runs `wren` in snapshot mode with `vars`; the exit status, the lines it wrote on standard error and
// the peak resident size of the process.
struct RunResult {
  int status = -1;
  QStringList missing;
  QString errors;
  long peakKiB = 0;
};

struct RunOptions {
  // The process may write no byte into a file: a folder it cannot write into, whoever runs the test
  // (a folder's mode does not stop root).
  bool noFileWrites = false;
};

extern "C" char** environ;

RunResult runTool(const std::map<QString, QString>& vars, RunOptions options = {}) {
  // Everything the child needs is made before the fork.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["WREN_SNAPSHOT"] = "1";
  for (const auto& [k, v] : vars) env[k.toStdString()] = v.toStdString();
  std::vector<std::string> entries;
  for (const auto& [k, v] : env) entries.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = qEnvironmentVariable("WREN_BUILD_DIR").toStdString() + "/src/ui/wren";
  char* argv[] = {program.data(), nullptr};
  // Standard error through a pipe (a file would be under the child's file size limit too), read while
  // the child runs.
  int err[2];
  RunResult r;
  if (::pipe2(err, O_CLOEXEC) != 0) return r;
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 2);
    if (options.noFileWrites) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit none {0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(err[1]);
  std::string errors;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(err[0], buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<std::size_t>(n));
  };
  if (pid < 0) {
    ::close(err[0]);
    return r;
  }
  int status = 0;
  struct rusage usage {};
  QElapsedTimer clock;
  clock.start();
  pid_t done = 0;
  while ((done = ::wait4(pid, &status, WNOHANG, &usage)) == 0 && clock.elapsed() < 240000) {
    drain();
    QThread::msleep(20);
  }
  drain();
  ::close(err[0]);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
    ADD_FAILURE() << "the snapshot run did not end";
    return r;
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peakKiB = usage.ru_maxrss;
  r.errors = QString::fromStdString(errors);
  for (const QString& line : r.errors.split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("wren: snapshot not written: "))) r.missing << line.section(QLatin1Char('/'), -1);
  }
  return r;
}

TEST(SnapshotFolder, ARunThatMissesFilesNamesEachAndFails) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  fs::create_directories(tmp.path() / "target");
  fs::create_symlink(tmp.path() / "target", tmp.path() / "link");
  const QString base = QString::fromStdString(tmp.path().string());
  const QStringList panels = {QStringLiteral("menubar-v3-dark.png"), QStringLiteral("menubar-v3-light.png"),
                              QStringLiteral("settings-v3-dark.png"), QStringLiteral("settings-v3-light.png")};
  const QStringList strips = {QStringLiteral("menubar-icon-light@1x.png"), QStringLiteral("menubar-icon-light@2x.png"),
                              QStringLiteral("menubar-icon-dark@1x.png"), QStringLiteral("menubar-icon-dark@2x.png")};
  const struct {
    const char* what;
    std::map<QString, QString> vars;
    QStringList missing;
  } cases[] = {
      {"a folder that cannot be made", {{QStringLiteral("WREN_SNAPSHOT_DIR"), base + QStringLiteral("/file/sub")}},
       panels + strips},
      {"a planted link", {{QStringLiteral("WREN_SNAPSHOT_DIR"), base + QStringLiteral("/link")}}, panels + strips},
      // Names that would leave the folder are not written; the rest are.
      {"a prefix with a slash",
       {{QStringLiteral("WREN_SNAPSHOT_DIR"), base + QStringLiteral("/out")},
        {QStringLiteral("WREN_SNAPSHOT_PREFIX"), QStringLiteral("../v3")}},
       {}},
  };
  for (const auto& c : cases) {
    auto vars = c.vars;
    vars[QStringLiteral("WREN_SNAPSHOT_SET")] = QStringLiteral("v3");
    vars[QStringLiteral("WREN_SNAPSHOT_SIZES")] = QString();
    const RunResult r = runTool(vars);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.errors.toStdString();
    QStringList want = c.missing;
    if (want.isEmpty()) {
      for (const char* name : {"menubar-../v3-dark.png", "menubar-../v3-light.png", "settings-../v3-dark.png",
                               "settings-../v3-light.png"})
        want << QString::fromLatin1(name).section(QLatin1Char('/'), -1);
    }
    EXPECT_EQ(r.missing, want) << c.what << "\n" << r.errors.toStdString();
  }
  EXPECT_TRUE(fs::is_empty(tmp.path() / "target"));
  // The slash case wrote its strips into the folder and nothing beside it.
  for (const QString& strip : strips) EXPECT_TRUE(fs::exists(tmp.path() / "out" / strip.toStdString())) << strip.toStdString();
  EXPECT_FALSE(fs::exists(tmp.path() / "v3-dark.png"));
}

// A run reports success for what it wrote itself, into the folder it was given, within the memory of
// one maximal picture.
TEST(SnapshotFolder, ARunCountsWhatItWroteWhereItWasToldWithinItsMemory) {
  TempDir tmp;
  fs::create_directories(tmp.path() / "target");
  fs::create_symlink(tmp.path() / "target", tmp.path() / "link");
  const QString base = QString::fromStdString(tmp.path().string());
  // An earlier run's pictures, in a folder this run cannot write into.
  const QStringList earlier = {QStringLiteral("v3-dark-720x600.png"), QStringLiteral("v3-light-720x600.png"),
                               QStringLiteral("menubar-v3-dark.png"), QStringLiteral("menubar-v3-light.png"),
                               QStringLiteral("settings-v3-dark.png"), QStringLiteral("settings-v3-light.png"),
                               QStringLiteral("menubar-icon-light@1x.png"), QStringLiteral("menubar-icon-light@2x.png"),
                               QStringLiteral("menubar-icon-dark@1x.png"), QStringLiteral("menubar-icon-dark@2x.png")};
  fs::create_directories(tmp.path() / "reused");
  for (const QString& name : earlier) std::ofstream(tmp.path() / "reused" / name.toStdString()) << "earlier";
  fs::permissions(tmp.path() / "reused", fs::perms::owner_read | fs::perms::owner_exec);

  const struct {
    const char* what;
    QString folder;
    QString sizes;
    RunOptions options;
    int status;
    QStringList missing;
    QStringList written;
    QStringList absent;
  } cases[] = {
      {"a reused folder it cannot write into", base + QStringLiteral("/reused"), QStringLiteral("720x600"),
       {.noFileWrites = true}, 1, earlier, {}, {}},
      {"a link named with a trailing slash", base + QStringLiteral("/link/"), QStringLiteral("720x600"), {}, 1,
       earlier, {}, {}},
      // The largest picture is written; a size over it and sides under a point are skipped.
      {"the largest size", base + QStringLiteral("/large"), QStringLiteral("16384x16384,16384x1024"), {}, 0, {},
       {QStringLiteral("v3-dark-16384x1024.png"), QStringLiteral("v3-light-16384x1024.png")},
       {QStringLiteral("v3-dark-16384x16384.png")}},
      {"sides under a point", base + QStringLiteral("/small"), QStringLiteral("0.5x600,720x0.9,720x600"), {}, 0, {},
       {QStringLiteral("v3-dark-720x600.png")},
       {QStringLiteral("v3-dark-0x600.png"), QStringLiteral("v3-dark-720x0.png")}},
  };
  for (const auto& c : cases) {
    const RunResult r = runTool({{QStringLiteral("WREN_SNAPSHOT_DIR"), c.folder},
                                 {QStringLiteral("WREN_SNAPSHOT_SET"), QStringLiteral("v3")},
                                 {QStringLiteral("WREN_SNAPSHOT_SIZES"), c.sizes},
                                 {QStringLiteral("WREN_SNAPSHOT_SETTLE"), QStringLiteral("0")}},
                                c.options);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.errors.toStdString();
    QStringList missing = r.missing;
    QStringList want = c.missing;
    missing.sort();
    want.sort();
    EXPECT_EQ(missing.join(QLatin1Char(' ')).toStdString(), want.join(QLatin1Char(' ')).toStdString())
        << c.what << "\n" << r.errors.toStdString();
    const fs::path folder = c.folder.toStdString();
    for (const QString& name : c.written) {
      EXPECT_TRUE(fs::is_regular_file(folder / name.toStdString())) << c.what << ": " << name.toStdString();
    }
    for (const QString& name : c.absent) {
      EXPECT_FALSE(fs::exists(folder / name.toStdString())) << c.what << ": " << name.toStdString();
    }
    std::printf("%s: peak resident size %ld KiB\n", c.what, r.peakKiB);
    EXPECT_LT(r.peakKiB, 1000L * 1000 * 1000 / 1024) << c.what << ": the run's peak resident size in KiB (under 1 GB)";
  }
  EXPECT_TRUE(fs::is_empty(tmp.path() / "target"));
  // The earlier pictures are as they were.
  EXPECT_EQ(contents(tmp.path() / "reused" / "menubar-v3-dark.png"), "earlier");
  fs::permissions(tmp.path() / "reused", fs::perms::owner_all);
}

}  // namespace
}  // namespace snapshotFolderTest
}  // namespace wren::ui::Snapshot
