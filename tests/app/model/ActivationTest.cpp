// When the app is active: the focus on one of its windows with the main window in sight, or the
// tray panel open; and the changes the model is told of as the facts move.
#include "app/model/Activation.h"

#include <gtest/gtest.h>

#include <vector>

namespace wren {
namespace activationTest {
namespace {

using Facts = Activation::Facts;
using Change = Activation::Change;

TEST(Activation, RuleOverEveryCombination) {
  struct Case {
    const char* what;
    Facts facts;
    bool active;
  } cases[] = {
      {"focused, window in sight", {.focused = true, .windowSeen = true}, true},
      {"window in sight, focus on another application", {.focused = false, .windowSeen = true}, false},
      {"focused, window hidden, minimised or unmapped", {.focused = true, .windowSeen = false}, false},
      {"nothing", {}, false},
      {"panel open alone", {.panelOpen = true}, true},
      {"panel open, focus elsewhere, window in sight", {.windowSeen = true, .panelOpen = true}, true},
      {"panel open and focused", {.focused = true, .panelOpen = true}, true},
      {"everything", {.focused = true, .windowSeen = true, .panelOpen = true}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(Activation::isActive(c.facts), c.active) << c.what;
}

// A day of the window: each step's facts and what the model hears.
TEST(Activation, ChangesAreToldOnceEach) {
  struct Step {
    const char* what;
    Facts facts;
    Change change;
  } steps[] = {
      {"launched hidden at login", {}, Change::none},
      {"shown and focused", {.focused = true, .windowSeen = true}, Change::becameActive},
      {"the same again (another focus event)", {.focused = true, .windowSeen = true}, Change::none},
      {"another application takes the focus", {.windowSeen = true}, Change::becameInactive},
      {"focus back", {.focused = true, .windowSeen = true}, Change::becameActive},
      {"moved to another desktop (unmapped), focus stays", {.focused = true}, Change::becameInactive},
      {"back on this desktop", {.focused = true, .windowSeen = true}, Change::becameActive},
      {"minimised", {.focused = false}, Change::becameInactive},
      {"tray panel opened", {.focused = true, .panelOpen = true}, Change::becameActive},
      {"panel loses the focus, still open", {.panelOpen = true}, Change::none},
      {"panel closed", {}, Change::becameInactive},
  };
  Activation activation;
  for (const auto& s : steps) {
    EXPECT_EQ(activation.update(s.facts), s.change) << s.what;
    EXPECT_EQ(activation.active(), Activation::isActive(s.facts)) << s.what;
  }
}

}  // namespace
}  // namespace activationTest
}  // namespace wren
