// The client as its self-contained app file starts it: the app-file runtime sets APPIMAGE to the file,
// here one in ~/Applications under the session's own HOME. The launch's tidy-up (images left mounted,
// older copies) and the self-updating form run; a newcomer signs in and quits, and the process ends
// cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "EndToEndRig.h"

namespace wren::ui::e2e {
namespace appFileLaunchTest {
namespace {

namespace fs = std::filesystem;

TEST(AppFileLaunch, AnAppFileInApplicationsSignsInAndQuits) {
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && *home == '/');
  const fs::path applications = fs::path(home) / "Applications";
  fs::create_directories(applications);
  const fs::path file = applications / "Wren.AppImage";
  {
    std::ofstream out(file, std::ios::binary);
    out << "#!/bin/sh\nexit 0\n";
  }
  fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(::setenv("APPIMAGE", file.c_str(), 1), 0);

  Peers peers;
  bool signedIn = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      signedIn = true;
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);
  ::unsetenv("APPIMAGE");

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(signedIn);
  EXPECT_TRUE(fs::exists(file)) << "the running app file stays where it is";
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace appFileLaunchTest
}  // namespace wren::ui::e2e
