/*
 * Drives an approval state machine with events and checks three things after each: its state, its
 * request-alive and still-off flags, and the change that `apply` reports. `machineIn` reaches a
 * starting point through events alone, and the large table test then applies one more event to a
 * fresh machine for each case. The smaller tests cover what the table leaves out: when a
 * replacement is due, records being uninstalled, `reset` and `settingsOpened`. The last two check
 * the text names of the states and the choice of settings guide by major version.
 */
#include "core/setup/ExtensionApproval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wren {
namespace extensionApprovalTest {
namespace {

using S = ExtensionApproval;
using E = ExtensionEvent;

// The version comes first here but last in the record, so the arguments are reordered. The
// defaults describe a record that is neither awaiting approval nor being uninstalled.
ExtensionRecord rec(std::string version, bool enabled, bool awaiting = false, bool uninstalling = false) {
  return {enabled, awaiting, uninstalling, std::move(version)};
}

// A machine put into a given state with given flags through its own events.
ExtensionApprovalMachine machineIn(S state, bool requestAlive = false, bool stillOff = false) {
  // "42" is the build the machine compares enabled records with when it decides whether a
  // replacement is due.
  ExtensionApprovalMachine m("42");
  switch (state) {
    case S::unknown: break;
    case S::notRequested: m.apply(E::properties({})); break;
    case S::waiting: m.apply(E::needsUserApproval()); break;
    case S::on: m.apply(E::completed()); break;
    case S::restart: m.apply(E::willCompleteAfterReboot()); break;
    case S::failed: m.apply(E::failed(9)); break;
  }
  // Submitting has to follow the state's own event, because completed, failed and
  // willCompleteAfterReboot each clear the alive flag. It would also move unknown and failed to
  // notRequested, so callers don't combine those two with a live request.
  if (requestAlive) m.apply(E::submitted());
  // Still-off cannot be set while the state is on, so the event is left out there and the check
  // below expects false.
  if (stillOff && state != S::on) m.apply(E::returnedFromSettings());
  EXPECT_EQ(m.state(), state);
  EXPECT_EQ(m.requestAlive(), requestAlive);
  EXPECT_EQ(m.stillOff(), stillOff && state != S::on);
  return m;
}

struct Row {
  const char* name;
  S from;
  bool alive;
  bool stillOff;
  E event;
  S to;
  bool aliveAfter;
  bool stillOffAfter;
};

const S allStates[] = {S::unknown, S::notRequested, S::waiting, S::on, S::restart, S::failed};

// Every event from every state, with a request alive or not and still-off or not: the expected state
// and flags come from the table's rules, written out case by case below.
TEST(ExtensionApprovalMachineTest, EveryEventFromEveryState) {
  const std::vector<ExtensionRecord> enabled42{rec("42", true)};
  const std::vector<ExtensionRecord> waitingRec{rec("42", false, true)};
  const std::vector<ExtensionRecord> offRec{rec("41", false)};
  const std::vector<ExtensionRecord> none{};
  for (S from : allStates) {
    for (bool alive : {false, true}) {
      // A submitted request takes unknown and failed to notRequested: neither holds with one alive.
      if (alive && (from == S::unknown || from == S::failed)) continue;
      for (bool off : {false, true}) {
        // The flag the machine really starts with: asking for still-off in state on yields false,
        // so expectations build on `offIn` rather than `off`.
        bool offIn = off && from != S::on;
        // Builds a new machine for each event, so no case inherits the outcome of the one before.
        // `apply` must return the new state when it changed and nothing when it stayed the same,
        // which is why `result` is compared with `to != from`.
        auto check = [&](const E& event, S to, bool aliveAfter, bool offAfter, const char* what) {
          auto m = machineIn(from, alive, off);
          auto result = m.apply(event);
          SCOPED_TRACE(std::string(what) + " from " + std::string(toString(from)) + " alive=" +
                       std::to_string(alive) + " stillOff=" + std::to_string(off));
          EXPECT_EQ(m.state(), to);
          EXPECT_EQ(result.has_value(), to != from);
          if (result) {
            EXPECT_EQ(*result, to);
          }
          EXPECT_EQ(m.requestAlive(), aliveAfter);
          EXPECT_EQ(m.stillOff(), offAfter);
        };
        // properties
        check(E::properties(enabled42), S::on, alive, false, "properties enabled");
        // A record awaiting approval pulls even on back to waiting. Only restart holds against it.
        check(E::properties(waitingRec), from == S::restart ? S::restart : S::waiting, alive, offIn,
              "properties awaiting");
        // A record that is present but off ends waiting even while a request is alive, unlike the
        // empty answer below. Restart and failed stay.
        check(E::properties(offRec), (from == S::restart || from == S::failed) ? from : S::notRequested, alive, offIn,
              "properties off");
        // With no records, waiting is kept only while its request is alive: waiting with a live
        // request stays, waiting without one becomes notRequested.
        bool keepEmpty = from == S::restart || from == S::failed || (from == S::waiting && alive);
        check(E::properties(none), keepEmpty ? from : S::notRequested, alive, offIn, "properties none");
        // failed
        for (long code : {3L, 9L, 11L, 12L, 13L}) {
          S to = from;
          bool offAfter = offIn;
          // On ignores the failure. Elsewhere the code decides: 12 and 13 change neither state nor
          // still-off, 3 gives notRequested, 11 gives notRequested and sets still-off, and 9 gives
          // failed. So waiting with code 11 ends as notRequested with still-off true.
          if (from == S::on) {
            offAfter = false;
          } else if (code == 12 || code == 13) {
          } else if (code == 3) {
            to = S::notRequested;
          } else if (code == 11) {
            to = S::notRequested;
            offAfter = true;
          } else {
            to = S::failed;
          }
          // Whatever the code and the starting state, a failure ends the request, so alive is
          // expected false.
          check(E::failed(code), to, false, offAfter, ("failed " + std::to_string(code)).c_str());
        }
        // submitted
        check(E::submitted(), (from == S::unknown || from == S::failed) ? S::notRequested : from, true,
              from == S::on ? false : offIn, "submitted");
        // Asking for approval leaves the request alive, whereas completed and
        // willCompleteAfterReboot below end it. On is not left for either waiting or restart.
        check(E::needsUserApproval(), from == S::on ? S::on : S::waiting, alive, from == S::on ? false : offIn,
              "needsUserApproval");
        check(E::completed(), S::on, false, false, "completed");
        check(E::willCompleteAfterReboot(), from == S::on ? S::on : S::restart, false, from == S::on ? false : offIn,
              "willCompleteAfterReboot");
        // Coming back from settings changes no state; it sets still-off unless the extension is
        // on.
        check(E::returnedFromSettings(), from, alive, from != S::on, "returnedFromSettings");
      }
    }
  }
}

TEST(ExtensionApprovalMachineTest, ReplacementDueFollowsTheFirstEnabledBuild) {
  ExtensionApprovalMachine m("42");
  EXPECT_EQ(m.apply(E::properties({rec("42", true)})), S::on);
  EXPECT_FALSE(m.replacementDue());
  // The first enabled record now has build 41 against the machine's 42, so a replacement is due.
  // The state was on already, hence no reported change.
  EXPECT_EQ(m.apply(E::properties({rec("41", true), rec("42", true)})), std::nullopt);
  EXPECT_TRUE(m.replacementDue());
  // A second enabled record is not looked at.
  m.apply(E::properties({rec("42", true), rec("41", true)}));
  EXPECT_FALSE(m.replacementDue());
  // Makes a replacement due once more, so that `reset` has something to leave alone.
  m.apply(E::properties({rec("41", true)}));
  m.reset();
  EXPECT_TRUE(m.replacementDue()) << "reset leaves replacementDue alone";
  EXPECT_EQ(m.state(), S::on);
  m.replacementSent();
  EXPECT_FALSE(m.replacementDue());
  m.apply(E::properties({rec("41", true)}));
  // Completion clears the due flag just as `replacementSent` does.
  m.apply(E::completed());
  EXPECT_FALSE(m.replacementDue());
  // Text comparison: "042" is another build text than "42".
  m.apply(E::properties({rec("042", true)}));
  EXPECT_TRUE(m.replacementDue());
}

TEST(ExtensionApprovalMachineTest, UninstallingRecordsAreDropped) {
  ExtensionApprovalMachine m("42");
  // Once the uninstalling record is dropped the list counts as empty, so an enabled matching build
  // still gives notRequested instead of on.
  EXPECT_EQ(m.apply(E::properties({rec("42", true, false, true)})), S::notRequested);
  auto w = machineIn(S::waiting, true);
  // The same emptied list leaves waiting in place here, because the request is alive.
  EXPECT_EQ(w.apply(E::properties({rec("42", true, false, true)})), std::nullopt);
  EXPECT_EQ(w.state(), S::waiting);
}

TEST(ExtensionApprovalMachineTest, ResetAndSettingsOpened) {
  auto f = machineIn(S::failed, false, true);
  f.reset();
  EXPECT_EQ(f.state(), S::notRequested);
  EXPECT_FALSE(f.stillOff());
  auto w0 = machineIn(S::waiting, true, true);
  w0.reset();
  EXPECT_EQ(w0.state(), S::notRequested);
  EXPECT_FALSE(w0.requestAlive());
  EXPECT_FALSE(w0.stillOff());
  // `reset` takes failed and waiting to notRequested, but a working extension stays on.
  auto on = machineIn(S::on, true);
  on.reset();
  EXPECT_EQ(on.state(), S::on);
  auto w = machineIn(S::waiting, false, true);
  // Opening settings withdraws the still-off hint and leaves the state as it was.
  w.settingsOpened();
  EXPECT_FALSE(w.stillOff());
  EXPECT_EQ(w.state(), S::waiting);
}

TEST(ExtensionApprovalMachineTest, TypicalFirstRun) {
  ExtensionApprovalMachine m("7");
  EXPECT_EQ(m.apply(E::submitted()), S::notRequested);
  EXPECT_TRUE(m.requestAlive());
  EXPECT_EQ(m.apply(E::needsUserApproval()), S::waiting);
  EXPECT_EQ(m.apply(E::properties({})), std::nullopt) << "waiting survives an empty answer while the request lives";
  EXPECT_EQ(m.apply(E::completed()), S::on);
  EXPECT_FALSE(m.requestAlive());
}

TEST(ExtensionApprovalTextTest, NamesRoundTrip) {
  for (S s : allStates) EXPECT_EQ(extensionApprovalFrom(toString(s)), s);
  // Names match by exact case, and unknown or empty text gives no state.
  EXPECT_EQ(extensionApprovalFrom("On"), std::nullopt);
  EXPECT_EQ(extensionApprovalFrom(""), std::nullopt);
}

TEST(ExtensionSettingsGuideTest, ChosenByMajorVersion) {
  // The rows sit on both sides of each change of guide: 14 and 15, then 27 and 28. Zero falls into
  // the oldest group and 40 into the generic one.
  struct {
    int major;
    ExtensionSettingsGuide guide;
  } rows[] = {{0, ExtensionSettingsGuide::privacySecurity},  {14, ExtensionSettingsGuide::privacySecurity},
              {15, ExtensionSettingsGuide::networkExtensions}, {27, ExtensionSettingsGuide::networkExtensions},
              {28, ExtensionSettingsGuide::generic},           {40, ExtensionSettingsGuide::generic}};
  for (auto& r : rows) EXPECT_EQ(ExtensionSettings::forMajor(r.major), r.guide) << r.major;
  // The approval is the system's authentication dialog: no settings program has a panel to open.
  for (auto& r : rows) EXPECT_TRUE(ExtensionSettings::settingsLinks(r.guide).empty()) << r.major;
  EXPECT_EQ(toString(ExtensionSettingsGuide::networkExtensions), "networkExtensions");
}

}  // namespace
}  // namespace extensionApprovalTest
}  // namespace wren
