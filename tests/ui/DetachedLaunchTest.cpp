// Programs the client starts to outlive it (the other VPN's settings app, the file manager, the
// relaunched client) hold only the standard three descriptors, whatever the client has open without
// close-on-exec, and are still found on PATH and told apart from programs that cannot start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/DescriptorListing.h"
#include "support/TempDir.h"
#include "ui/desktop/DetachedLaunch.h"
#include "ui/desktop/ProcessRelauncher.h"

namespace wren::ui {
namespace detachedLaunchTest {
namespace {

// A folder put first on PATH holding `lister`, a program that writes the descriptors it holds to
// `listed` and says its process id.
class Lister {
 public:
  Lister() : oldPath_(qgetenv("PATH")) {
    std::ofstream(dir_.path() / "lister") << "#!/bin/sh\n" << ::wren::test::descriptorListingScript(listed());
    ::chmod((dir_.path() / "lister").c_str(), 0700);
    qputenv("PATH", QByteArray::fromStdString(dir_.path().string()) + ":" + oldPath_);
  }
  ~Lister() { qputenv("PATH", oldPath_); }
  std::filesystem::path listed() const { return dir_.path() / "listed"; }
  std::string waitForList() const { return ::wren::test::waitForDescriptorListing(listed()); }

 private:
  ::wren::test::TempDir dir_;
  QByteArray oldPath_;
};

struct LaunchPath {
  const char* name;
  // Starts `lister` by its bare name; the process id it reports when it started.
  std::function<qint64()> start;
};

TEST(DetachedLaunch, EveryPathHandsTheProgramOnlyTheStandardDescriptors) {
  // Descriptors of the client that are not close-on-exec (as a library may leave them).
  int pair[2] = {-1, -1};
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(::pipe(pipeEnds), 0);
  std::vector<std::string> ours;
  for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]}) {
    ours.push_back(::wren::test::describeDescriptor(fd));
    ASSERT_FALSE(ours.back().empty());
  }
  Lister lister;
  const LaunchPath paths[] = {
      {"the launch helper (the VPN settings, the file manager)",
       [] {
         qint64 pid = 0;
         return launchDetached(QStringLiteral("lister"), {QStringLiteral("an argument")}, &pid) ? pid : -1;
       }},
      {"from a thread of the blocking pool's kind",
       [] {
         qint64 pid = -1;
         std::thread([&] {
           qint64 started = 0;
           if (launchDetached(QStringLiteral("lister"), {}, &started)) pid = started;
         }).join();
         return pid;
       }},
      {"the relaunch",
       [] {
         int quits = 0;
         ProcessRelauncher relauncher(QStringLiteral("lister"), {}, [&] { ++quits; });
         relauncher.relaunch();
         EXPECT_EQ(quits, 1);
         return relauncher.lastStarted() > 0 ? relauncher.lastStarted() : -1;
       }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    const qint64 pid = path.start();
    ASSERT_GT(pid, 0) << "found on PATH and started";
    const std::string text = lister.waitForList();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("pid=" + std::to_string(pid) + "\n"), std::string::npos) << "the started program's id\n"
                                                                                 << text;
    for (const auto& name : ours)
      EXPECT_EQ(text.find(name), std::string::npos) << name << " reached the program:\n" << text;
  }
  for (int fd : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

TEST(DetachedLaunch, AProgramThatCannotStartIsToldAtOnce) {
  qint64 pid = 0;
  EXPECT_FALSE(launchDetached(QStringLiteral("/nonexistent/program"), {}, &pid));
  EXPECT_FALSE(launchDetached(QStringLiteral("wren-no-such-program-on-path"), {}, &pid));
  EXPECT_EQ(pid, 0);
}

}  // namespace
}  // namespace detachedLaunchTest
}  // namespace wren::ui
