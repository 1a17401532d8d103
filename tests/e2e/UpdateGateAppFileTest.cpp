// The update-required gate of a client running as its app file: "Update now" asks the service for the
// current release, downloads it from the download host, checks it and puts it in place of the app
// file, and the client quits to let the new one start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QTimer>

#include "EndToEndRig.h"
#include "UpdateGateSteps.h"
#include "platform/deploy/Deployment.h"

namespace wren::ui::e2e {
namespace updateGateAppFileTest {
namespace {

namespace fs = std::filesystem;

TEST(UpdateGateAppFile, UpdateNowInstallsTheReleaseAndQuits) {
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && *home == '/');
  const fs::path file = fs::path(home) / "Applications" / "Wren.AppImage";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "#!/bin/sh\nexit 0\n";
  fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(::setenv("APPIMAGE", file.c_str(), 1), 0);

  Peers peers;
  // The download host serves the very file the API's release record names (same key, same bytes).
  test::ServiceSimulator::Options dlOptions;
  dlOptions.address = *Deployment::compiled().resolve.lookup("dl.wren.test", 443);
  dlOptions.ports = {443};
  test::ServiceSimulator download(dlOptions);
  const nlohmann::json release = {{"cmd", "release"}, {"build", 5000}, {"version", "5.0.0"}, {"size", 65536}};
  const auto made = peers.service->command(release);
  ASSERT_EQ(download.command(release)["sha256"], made["sha256"]);

  bool pressed = false;
  bool stayed = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      auto* gate = meetUpdateGate(window, adapter, *peers.service);
      if (!gate) return;
      pressUpdateNow(window, gate);
      pressed = true;
    }();
    // The install ends the run by itself; a flow that failed, or an install that never ends it, quits
    // here.
    if (!pressed) {
      QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
      return;
    }
    QTimer::singleShot(120000, &window, [&window, &stayed] {
      stayed = true;
      QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    });
  };
  ClientWarnings warnings;
  const int status = Application::run(options);
  ::unsetenv("APPIMAGE");

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(stayed) << "the client did not quit for the update within two minutes";
  EXPECT_GE(download.hits("/linux/wren-5.0.0.AppImage"), 1);
  // The release is in place of the app file, runnable; nothing staged is left beside it.
  std::ifstream in(file, std::ios::binary);
  const std::string now{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(now.size(), made["size"].get<std::size_t>());
  EXPECT_TRUE(now.ends_with("WRENSIG1"));
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(file.parent_path())) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{file});
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace updateGateAppFileTest
}  // namespace wren::ui::e2e
