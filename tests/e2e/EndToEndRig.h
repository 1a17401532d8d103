#pragma once
// What every end-to-end test shares: the simulators on the local deployment's addresses, the client's
// warnings collected while it runs, and the steps a user takes through the real windows (Qt's test
// input). Each test file is its own executable (the application runs once per process) and runs in a
// network namespace of its own inside the display session.

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>

#include "support/ServiceSimulator.h"
#include "support/VpnSimPeer.h"
#include "ui/app/Application.h"
#include "ui/adapter/ModelAdapter.h"

namespace wren::ui::e2e {

using namespace std::chrono_literals;

template <class F>
bool waitFor(F done, std::chrono::milliseconds limit) {
  return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

/// The first visible item of that object name with a width, or null.
QQuickItem* visibleItem(QQuickWindow& window, const char* name);
/// Every named item with its visibility and width, for failure messages.
QString describe(QQuickWindow& window);
/// A left click at the item's centre.
void click(QQuickWindow& window, QQuickItem* item);

/// The service simulator (demo mode: the first poll of a sign-in is approved) at the local
/// deployment's API address, and the VPN-service simulator at the client's socket.
struct Peers {
  explicit Peers(test::ServiceSimulator::Options serviceOptions = {}, test::VpnSimPeer::Options vpnOptions = {});
  ~Peers();
  std::unique_ptr<test::ServiceSimulator> service;
  test::VpnSimPeer vpn;
  std::filesystem::path socket;
};

/// Warnings and errors of the client's own logging categories ("wren.*") while `run` runs.
struct ClientWarnings {
  ClientWarnings();
  ~ClientWarnings();
  QStringList taken() const;
};

/// Options whose browser "opens" the sign-in page at once (the demo approves the first poll).
Application::Options demoOptions();

/// The newcomer's steps from a fresh start to the signed-in shell: the window shown and active, the
/// update found, the account footer under the set-up's step dots, the update page that then covers
/// the sign-in page put off with "Later", the sign-in page's button, the approval, the fleet; then
/// the set-up: its allow page while the VPN service is not on, its configuration page (its main
/// button) and its ready page ("Later"). Fails the running test
/// (gtest assertions) on the way. `untilShell` false: returns once signed in, for a flow where a notice
/// takes the window straight after.
void signInAsNewcomer(QQuickWindow& window, ModelAdapter& adapter, bool untilShell = true);
/// The set-up's pages after the sign-in, as `signInAsNewcomer` walks them, through the ready page's
/// "Later" (for a flow that signed in with `untilShell` false); `expectConfiguration` false: the
/// configuration and ready pages may not come (the set-up already ended), and nothing is waited for.
void finishSetUp(QQuickWindow& window, ModelAdapter& adapter, bool expectConfiguration = true);
/// Answers the set-up page that shows, if any: the configuration page's main button, the ready page's
/// "Later". True when it clicked one.
bool answerSetUpPage(QQuickWindow& window);

}  // namespace wren::ui::e2e
