// The update-required gate of a client the package manager installed: "Update now" hands the
// notice's address to the desktop's opener; where no opener takes it, the gate shows the address for
// the user to copy. Nothing is downloaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "EndToEndRig.h"
#include "UpdateGateSteps.h"
#include "support/TempDir.h"

namespace wren::ui::e2e {
namespace updateGatePackageTest {
namespace {

TEST(UpdateGatePackage, UpdateNowOpensTheNoticeAddressAndShowsItWhenNoOpenerTakesIt) {
  ::unsetenv("APPIMAGE");
  // An opener that answers as xdg-open does where no application takes web addresses (status 3),
  // except for the sign-in page, which the demo approves anyway.
  test::TempDir dir;
  const auto asked = dir.path() / "asked";
  const auto opener = dir.path() / "opener";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << asked.string() << "'\n"
                        << "case \"$1\" in " << gateUpdateLink << ") exit 3;; esac\nexit 0\n";
  ::chmod(opener.c_str(), 0700);

  Peers peers;
  bool shown = false;
  Application::Options options = demoOptions();
  options.browser = QString::fromStdString(opener.string());
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      auto* gate = meetUpdateGate(window, adapter, *peers.service);
      if (!gate) return;
      auto* detail = gate->findChild<QQuickItem*>(QStringLiteral("detail"));
      ASSERT_NE(detail, nullptr);
      EXPECT_FALSE(detail->isVisible());
      pressUpdateNow(window, gate);
      QString text;
      ASSERT_TRUE(waitFor(
          [&] {
            text = detail->property("text").toString();
            return detail->isVisible() && text.contains(QString::fromLatin1(gateUpdateLink));
          },
          30s))
          << "the gate shows the address to copy: " << text.toStdString();
      shown = true;
      // The gate stays: the client is still the old build.
      EXPECT_NE(visibleItem(window, "gate"), nullptr);
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(shown);
  std::ifstream in(asked);
  const std::string lines{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(lines.find(std::string(gateUpdateLink) + "\n"), std::string::npos) << lines;
  EXPECT_EQ(peers.service->hits("/linux/wren-4.1.2.AppImage"), 0);
  // The opener that found no application is the one warning of the run.
  const auto taken = warnings.taken();
  ASSERT_EQ(taken.size(), 1) << taken.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(taken.front().contains(QStringLiteral("no opener took"))) << taken.front().toStdString();
}

}  // namespace
}  // namespace updateGatePackageTest
}  // namespace wren::ui::e2e
