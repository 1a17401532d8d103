// The snapshot tool's output folder: which folders it takes and refuses, how it writes a file, and
// the exit status and report of runs that could not write every file.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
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

// Runs `wren` in snapshot mode with `vars`; the exit status and the lines it wrote on standard error.
struct RunResult {
  int status = -1;
  QStringList missing;
  QString errors;
};

RunResult runTool(const std::map<QString, QString>& vars) {
  QProcess process;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WREN_SNAPSHOT"), QStringLiteral("1"));
  for (const auto& [k, v] : vars) env.insert(k, v);
  process.setProcessEnvironment(env);
  process.start(qEnvironmentVariable("WREN_BUILD_DIR") + QStringLiteral("/src/ui/wren"), {});
  RunResult r;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return r;
  }
  r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.errors = QString::fromLocal8Bit(process.readAllStandardError());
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

}  // namespace
}  // namespace snapshotFolderTest
}  // namespace wren::ui::Snapshot
