#pragma once
// The update-required gate as a signed-in user meets it: the service starts answering the account's
// calls with 426 "update_required" (and the address of the new build), and the next refresh puts the
// gate over the whole window.

#include <gtest/gtest.h>

#include "EndToEndRig.h"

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

}  // namespace wren::ui::e2e
