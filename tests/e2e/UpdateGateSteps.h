#pragma once
// The update-required gate as a signed-in user meets it: the service starts answering the account's
// calls with 426 "update_required" (and the address of the new build), and the next refresh puts the
// gate over the whole window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QTimer>

#include "EndToEndRig.h"
#include "platform/deploy/Deployment.h"

namespace wren::ui::e2e {

inline constexpr const char* gateUpdateLink = "https://wren.test/get/linux";

/// Scripts the 426 answers on `service` and refreshes until the gate shows; the gate's page (object
/// "gate"), or null with a test failure.
inline QQuickItem* meetUpdateGate(QQuickWindow& window, ModelAdapter& adapter, test::ServiceSimulator& service) {
  const std::string body = std::string(R"({"error":"update_required","message":"This version of Wren has been retired.",)") +
                           R"("details":{"update_url":")" + gateUpdateLink + R"("}})";
  for (const char* path : {"/v1/start/me", "/v1/account", "/v1/fleet"}) {
    service.script({.path = path, .status = 426, .body = body});
  }
  QQuickItem* gate = nullptr;
  // A refresh may still be answered from the start bundle fetched before (kept for a few seconds).
  for (int tries = 0; tries < 30 && !gate; ++tries) {
    adapter.refresh();
    waitFor([&] { return (gate = visibleItem(window, "gate")) != nullptr; }, 2s);
  }
  EXPECT_NE(gate, nullptr) << "the gate shows\n" << describe(window).toStdString();
  if (!gate) return nullptr;
  auto* title = gate->findChild<QQuickItem*>(QStringLiteral("title"));
  EXPECT_TRUE(title && title->property("text").toString() == QStringLiteral("Update Wren to continue"));
  return gate;
}

/// The gate's one button, "Update now".
inline void pressUpdateNow(QQuickWindow& window, QQuickItem* gate) {
  auto* action = gate->findChild<QQuickItem*>(QStringLiteral("action"));
  ASSERT_TRUE(action && action->isVisible());
  EXPECT_EQ(action->property("text").toString(), QStringLiteral("Update now"));
  click(window, action);
}

/// A client running as its app file, ~/Applications/Wren.AppImage (`APPIMAGE` names it while this
/// lives), and a download host that serves the very release the service's record names (same key,
/// same bytes): build 5000.
struct AppFileRelease {
  explicit AppFileRelease(test::ServiceSimulator& service) : download(downloadHost()) {
    const char* home = std::getenv("HOME");
    EXPECT_TRUE(home && *home == '/');
    file = std::filesystem::path(home ? home : "/tmp") / "Applications" / "Wren.AppImage";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    EXPECT_EQ(::setenv("APPIMAGE", file.c_str(), 1), 0);
    const nlohmann::json release = {{"cmd", "release"}, {"build", 5000}, {"version", "5.0.0"}, {"size", 65536}};
    made = service.command(release);
    EXPECT_EQ(download.command(release)["sha256"], made["sha256"]);
  }
  ~AppFileRelease() { ::unsetenv("APPIMAGE"); }
  AppFileRelease(const AppFileRelease&) = delete;
  AppFileRelease& operator=(const AppFileRelease&) = delete;

  static test::ServiceSimulator::Options downloadHost() {
    test::ServiceSimulator::Options options;
    options.address = *Deployment::compiled().resolve.lookup("dl.wren.test", 443);
    options.ports = {443};
    return options;
  }

  /// The release is in place of the app file, whole, signed and runnable.
  void expectInstalled() const {
    std::ifstream in(file, std::ios::binary);
    const std::string now{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(now.size(), made["size"].get<std::size_t>());
    EXPECT_TRUE(now.ends_with("WRENSIG1"));
    EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
  }

  std::filesystem::path file;
  test::ServiceSimulator download;
  nlohmann::json made;
};

/// After an install was started: the install ends the run by itself; one that never does is ended
/// here after two minutes, with `stayed` set.
inline void quitIfStillRunning(QQuickWindow& window, bool& stayed) {
  QTimer::singleShot(120000, &window, [&window, &stayed] {
    stayed = true;
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  });
}

}  // namespace wren::ui::e2e
