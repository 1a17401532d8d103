// The update-required gate of a client running as its app file: "Update now" asks the service for the
// current release, downloads it from the download host, checks it and puts it in place of the app
// file, and the client quits to let the new one start.
#include <gtest/gtest.h>

#include <filesystem>

#include "EndToEndRig.h"
#include "UpdateGateSteps.h"

namespace wren::ui::e2e {
namespace updateGateAppFileTest {
namespace {

namespace fs = std::filesystem;

TEST(UpdateGateAppFile, UpdateNowInstallsTheReleaseAndQuits) {
  Peers peers;
  AppFileRelease release(*peers.service);
  if (::testing::Test::HasFailure()) return;
  const fs::path& file = release.file;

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
    quitIfStillRunning(window, stayed);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(stayed) << "the client did not quit for the update within two minutes";
  EXPECT_GE(release.download.hits("/linux/wren-5.0.0.AppImage"), 1);
  // The release is in place of the app file, runnable; nothing staged is left beside it.
  release.expectInstalled();
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(file.parent_path())) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{file});
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace updateGateAppFileTest
}  // namespace wren::ui::e2e
