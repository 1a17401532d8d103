// The set-up pages' view-models over staged set-up states: each page's fields per state, what the
// buttons ask of the set-up model, the step dots, what covers the window with the allowed
// confirmation and the installed note's reactions, the update page's texts, and the loop clock.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include "ui/setup/LoopClock.h"
#include "ui/setup/SetupOverlayLook.h"
#include "ui/setup/SetupPageLook.h"
#include "ui/setup/SetupPages.h"
#include "ui/setup/SetupState.h"
#include "ui/setup/UpdaterState.h"

namespace wren::ui {
namespace setupLooksTest {
namespace {

// Takes the first argument of every recorded emission, in order, so one comparison checks which
// requests were sent, how many and in what sequence. The spied signal must carry an argument, as
// `SetupState::requested` does. An untouched spy gives an empty list, which is what the "asks
// nothing" cases compare against.
QStringList actions(const QSignalSpy& spy) {
  QStringList out;
  for (const auto& call : spy) out.append(call.at(0).toString());
  return out;
}

// One staged move state and what the page shows for it. `move`, `elsewhere` and `older` go into
// the set-up model, the rest is expected output. An empty `runs` means the main button must ask
// for nothing.
struct MoveCase {
  const char* move;
  bool elsewhere, older;
  const char* title;
  const char* action;
  bool busy;
  const char* accessory;
  const char* runs;
};

// The rows also fix which state wins. A failed move keeps the plain "Move" title and offers the
// file manager even with a copy elsewhere that is older. A running move with a copy elsewhere
// keeps the "already in" title but is busy and asks for nothing.
TEST(SetupLooksTest, MovePageForms) {
  const MoveCase cases[] = {
      {"failed", true, true, "Move Wren VPN to ~/Applications", "Show in Files", false, "", "showInFileManager"},
      {"idle", false, false, "Move Wren VPN to ~/Applications", "Move to ~/Applications", false, "firstLaunchNote",
       "moveToApplications"},
      {"moving", false, false, "Move Wren VPN to ~/Applications", "Moving\u2026", true, "firstLaunchNote", ""},
      {"idle", true, true, "Wren VPN is already in ~/Applications", "Update Wren VPN", false, "", "moveToApplications"},
      {"idle", true, false, "Wren VPN is already in ~/Applications", "Use the installed copy", false, "",
       "moveToApplications"},
      {"moving", true, false, "Wren VPN is already in ~/Applications", "Moving\u2026", true, "", ""},
  };
  for (const auto& c : cases) {
    // Several rows share the same `move` text, so the trace adds the flags: the fourth row reads
    // "idle elsewhere older".
    SCOPED_TRACE(std::string(c.move) + (c.elsewhere ? " elsewhere" : "") + (c.older ? " older" : ""));
    SetupState setup;
    setup.setMove(QString::fromUtf8(c.move));
    setup.setInstalledElsewhere(c.elsewhere);
    setup.setInstalledIsOlder(c.older);
    SetupPageLook look;
    look.setSetup(&setup);
    look.setPage(QStringLiteral("move"));
    EXPECT_EQ(look.title(), QString::fromUtf8(c.title));
    EXPECT_EQ(look.action(), QString::fromUtf8(c.action));
    EXPECT_EQ(look.busy(), c.busy);
    EXPECT_EQ(look.accessory(), QString::fromUtf8(c.accessory));
    EXPECT_FALSE(look.hasLater());
    EXPECT_FALSE(look.reserveStatus());
    EXPECT_EQ(look.status(), QString());
    EXPECT_EQ(look.art(), QStringLiteral("move"));
    // The spy starts after the staging, so only what the buttons ask is recorded.
    QSignalSpy spy(&setup, &SetupState::requested);
    look.run();
    look.later();  // no "Later" on the move page
    // `*c.runs` looks at the first character, so "" expects an empty list. Both button calls feed
    // the same spy, so a "defer" sent by `later()` would lengthen the list and fail the row.
    EXPECT_EQ(actions(spy), *c.runs ? QStringList{QString::fromUtf8(c.runs)} : QStringList{});
  }
}

// `ext` and `cameBack` go into the set-up model, while `allowed` is set on the page look itself,
// so the two can disagree. `later` stands for both the button being there and its having an
// effect.
struct AllowCase {
  const char* ext;
  bool cameBack, allowed;
  const char* title;
  const char* status;
  const char* statusText;
  const char* action;
  bool later;
  const char* accessory;
  const char* art;
  const char* runs;
};

TEST(SetupLooksTest, AllowPageForms) {
  // Shared by seven of the nine rows. Only "failed" and "restart" replace the title.
  const char* allowTitle = "Allow Wren VPN on this computer";
  // The button brings up the system's authentication dialog; no settings program is opened.
  const char* allowAction = "Show the password prompt";
  // The pairs to compare: "waiting" with `allowed` set shows the finished page even though the
  // user came back with it off. "on" without `allowed` already has the "done" status, but still
  // offers the password prompt and "Later". "off" gives the "still off" note only after coming
  // back, and otherwise looks like "waiting" and "unknown".
  const AllowCase cases[] = {
      {"failed", true, false, "Wren VPN couldn\u2019t be turned on", "", "", "Try again", true, "", "settings",
       "retryActivation"},
      {"restart", false, false, "Restart your computer to finish", "", "", "OK", false, "", "settingsFinished", "defer"},
      {"on", false, true, allowTitle, "done", "Wren VPN is allowed", "Continue", false, "steps", "settingsFinished",
       ""},
      {"waiting", true, true, allowTitle, "done", "Wren VPN is allowed", "Continue", false, "steps",
       "settingsFinished", ""},
      {"on", false, false, allowTitle, "done", "Wren VPN is allowed", allowAction, true, "stepsAndHelp", "settings",
       "openSystemSettings"},
      {"off", true, false, allowTitle, "note", "Wren VPN is still off.", allowAction, true, "stepsAndHelp", "settings",
       "openSystemSettings"},
      {"unknown", false, false, allowTitle, "waiting", "Waiting for you to allow Wren VPN", allowAction, true,
       "stepsAndHelp", "settings", "openSystemSettings"},
      {"off", false, false, allowTitle, "waiting", "Waiting for you to allow Wren VPN", allowAction, true,
       "stepsAndHelp", "settings", "openSystemSettings"},
      {"waiting", false, false, allowTitle, "waiting", "Waiting for you to allow Wren VPN", allowAction, true,
       "stepsAndHelp", "settings", "openSystemSettings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + (c.cameBack ? " came back" : "") + (c.allowed ? " allowed" : ""));
    SetupState setup;
    setup.setExt(QString::fromUtf8(c.ext));
    setup.setCameBackStillOff(c.cameBack);
    SetupPageLook look;
    look.setSetup(&setup);
    look.setPage(QStringLiteral("allow"));
    look.setAllowed(c.allowed);
    EXPECT_EQ(look.title(), QString::fromUtf8(c.title));
    EXPECT_EQ(look.status(), QString::fromUtf8(c.status));
    EXPECT_EQ(look.statusText(), QString::fromUtf8(c.statusText));
    // The line's room is kept in every row, also for "failed" and "restart", where the status
    // itself is empty.
    EXPECT_TRUE(look.reserveStatus());
    EXPECT_FALSE(look.busy());
    EXPECT_EQ(look.action(), QString::fromUtf8(c.action));
    EXPECT_EQ(look.hasLater(), c.later);
    EXPECT_EQ(look.accessory(), QString::fromUtf8(c.accessory));
    EXPECT_EQ(look.art(), QString::fromUtf8(c.art));
    QSignalSpy spy(&setup, &SetupState::requested);
    look.run();
    EXPECT_EQ(actions(spy), *c.runs ? QStringList{QString::fromUtf8(c.runs)} : QStringList{});
    // Without this the main button's request would still be in the list when "Later" is checked.
    spy.clear();
    look.later();
    // Where there is no "Later" the call must do nothing, rather than rely on the button being
    // hidden.
    EXPECT_EQ(actions(spy), c.later ? QStringList{QStringLiteral("defer")} : QStringList{});
    // Two ways lead to a deferred set-up: "Later", and the "OK" of the restart page, which asks
    // for "defer" although that page has no "Later".
    EXPECT_EQ(setup.deferred(), c.later || std::string(c.runs) == "defer");
  }
}

// The configuration page speaks through its own signal, `installConfigurationRequested`, while the
// ready page uses the general `requested`, hence two kinds of spy here.
TEST(SetupLooksTest, ConfigurationAndReadyPages) {
  // `configuration` picks the status, the button and whether the page is busy; `touch` only picks
  // how the message ends. "missing" and "unknown" look alike, and so do "refused" and "failed".
  struct Case {
    const char* configuration;
    bool touch;
    const char* status;
    const char* statusText;
    const char* action;
    bool busy;
  } cases[] = {
      {"missing", false, "", "", "Continue", false},
      {"unknown", true, "", "", "Continue", false},
      {"asking", false, "waiting", "Waiting for Linux", "Continue", true},
      {"refused", true, "note", "Linux didn\u2019t add it. You can try again.", "Try again", false},
      {"failed", false, "note", "Linux didn\u2019t add it. You can try again.", "Try again", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    SetupState setup;
    setup.setConfiguration(QString::fromUtf8(c.configuration));
    setup.setHasTouchID(c.touch);
    SetupPageLook look;
    look.setSetup(&setup);
    look.setPage(QStringLiteral("configuration"));
    EXPECT_EQ(look.title(), QStringLiteral("Allow VPN configuration"));
    // Only the end of the message depends on the fingerprint reader, so only the end is compared.
    EXPECT_TRUE(look.message().endsWith(c.touch ? QStringLiteral("Touch the fingerprint reader, then click "
                                                                 "Authenticate.")
                                                : QStringLiteral("Enter your computer password, then click "
                                                                 "Authenticate.")));
    EXPECT_EQ(look.status(), QString::fromUtf8(c.status));
    EXPECT_EQ(look.statusText(), QString::fromUtf8(c.statusText));
    EXPECT_TRUE(look.reserveStatus());
    EXPECT_EQ(look.action(), QString::fromUtf8(c.action));
    EXPECT_EQ(look.busy(), c.busy);
    EXPECT_FALSE(look.hasLater());
    EXPECT_EQ(look.art(), QStringLiteral("configuration"));
    QSignalSpy install(&setup, &SetupState::installConfigurationRequested);
    look.run();
    // While the system is asking, the page is busy and a second press must not ask again. In the
    // other states, a refusal included, one press gives exactly one request.
    EXPECT_EQ(install.count(), c.busy ? 0 : 1);
  }

  // A fresh model, so the ready page is checked from the default values, among them the
  // open-at-login choice.
  SetupState setup;
  SetupPageLook look;
  look.setSetup(&setup);
  look.setPage(QStringLiteral("ready"));
  EXPECT_EQ(look.title(), QStringLiteral("You\u2019re all set"));
  EXPECT_EQ(look.action(), QStringLiteral("Connect"));
  EXPECT_EQ(look.accessory(), QStringLiteral("openAtLogin"));
  EXPECT_TRUE(look.hasLater());
  EXPECT_FALSE(look.reserveStatus());
  EXPECT_TRUE(setup.openAtLogin());  // the choice starts on
  QSignalSpy spy(&setup, &SetupState::requested);
  look.later();
  // "Later" on the ready page ends the set-up without connecting, unlike on the allow page, where
  // it defers.
  EXPECT_EQ(actions(spy), QStringList{QStringLiteral("finish")});
  EXPECT_TRUE(setup.finished());
  spy.clear();
  look.run();
  // The model is already finished from the "Later" above, yet the main button sends "finish" again
  // and then "connect". The list comparison holds both the order and the count.
  EXPECT_EQ(actions(spy), (QStringList{QStringLiteral("finish"), QStringLiteral("connect")}));
}

// All three guide values must lead to the same steps, so the guide may not change what the user is
// told to do here.
TEST(SetupLooksTest, EveryGuideWalksThroughTheAuthenticationDialog) {
  // The approval here is the system's authentication dialog, whatever the desktop's version: no step
  // sends the user to a settings panel or a switch that this system does not have.
  const QStringList shortSteps{QStringLiteral("Enter your password"), QStringLiteral("Click Authenticate")};
  for (const char* guide : {"privacySecurity", "networkExtensions", "generic"}) {
    SetupState setup;
    setup.setGuide(QString::fromUtf8(guide));
    SetupPageLook look;
    look.setSetup(&setup);
    look.setPage(QStringLiteral("allow"));
    EXPECT_EQ(look.shortSteps(), shortSteps) << guide;
    ASSERT_EQ(look.guideSteps().size(), 3) << guide;
    // The steps are joined because it does not matter which of the three names the dialog.
    EXPECT_TRUE(look.guideSteps().join(u' ').contains(QStringLiteral("Authentication Required"))) << guide;
    for (const QString& step : look.guideSteps()) {
      EXPECT_FALSE(step.contains(QStringLiteral("Settings"))) << guide << ": " << step.toStdString();
      EXPECT_FALSE(step.contains(QStringLiteral("Extensions"))) << guide << ": " << step.toStdString();
      EXPECT_FALSE(step.contains(QStringLiteral("Turn on"))) << guide << ": " << step.toStdString();
    }
    EXPECT_EQ(look.action(), QStringLiteral("Show the password prompt")) << guide;
  }
  // The same three guides as enum values. `listForm` is called on the class, so it needs no staged
  // model.
  for (auto guide : {ExtensionSettingsGuide::privacySecurity, ExtensionSettingsGuide::networkExtensions,
                     ExtensionSettingsGuide::generic})
    EXPECT_TRUE(SetupPages::listForm(guide));
}

TEST(SetupLooksTest, SupportMailLinkTakesOnlyAPlainAddress) {
  struct Case {
    const char* address;
    const char* link;
  } cases[] = {
      {"help@example.org", "mailto:help@example.org?subject=Wren%20VPN%20Linux%20set-up"},
      {"", ""},
      {"no-at-sign", ""},
      {"a@b@c", ""},
      {"@example.org", ""},
      {"help@", ""},
      {"help@example.org?cc=x@y.z", ""},
      {"help@example.org&body=x", ""},
      {"help @example.org", ""},
      {"help@example.org\nBcc: x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SetupPageLook::supportMailLink(QString::fromUtf8(c.address)), QString::fromUtf8(c.link)) << c.address;
}

// Dots count from 0 and the label from 1: "allow" is dot 2 and reads "Step 3 of 5". "ready" is dot
// 4, the last one.
TEST(SetupLooksTest, StepDots) {
  struct Case {
    const char* step;
    int current;
    const char* label;
  } cases[] = {
      {"move", 0, "Step 1 of 5"}, {"signIn", 1, "Step 2 of 5"}, {"allow", 2, "Step 3 of 5"}, {"ready", 4, "Step 5 of 5"}};
  for (const auto& c : cases) {
    const QVariantList dots = SetupOverlayLook::dots(QString::fromUtf8(c.step));
    // This has to stop the test, because the loop below reads five entries by index.
    ASSERT_EQ(dots.size(), 5) << c.step;
    for (int i = 0; i < 5; ++i) {
      const QVariantMap d = dots.at(i).toMap();
      EXPECT_EQ(d.value(QStringLiteral("current")).toBool(), i == c.current) << c.step << i;
      // Strictly less, so the current dot is not also a passed one. For "allow", dots 0 and 1 are
      // passed, 2 is current, and 3 and 4 are neither.
      EXPECT_EQ(d.value(QStringLiteral("passed")).toBool(), i < c.current) << c.step << i;
    }
    EXPECT_EQ(SetupOverlayLook::dotsLabel(QString::fromUtf8(c.step)), QString::fromUtf8(c.label));
  }
}

// `page` names the set-up page and is empty unless `cover` is "setupPage". `appPageUp` is a page
// of the app, called a notice in the rows, and `update` is whether the update page is wanted.
struct CoverCase {
  const char* what;
  bool showsPage;
  const char* step;
  bool appPageUp, finished, pending, update;
  const char* cover;
  const char* page;
};

// The order of claims on the window: the move page goes over even a notice, while the other set-up
// pages wait for it. The update page takes the window when no set-up page can. The sign-in dots
// come before the update page, but give way to a pending action, a notice or a finished set-up.
TEST(SetupLooksTest, WhatCoversTheWindow) {
  const CoverCase cases[] = {
      {"move page over a notice", true, "move", true, false, false, true, "setupPage", "move"},
      {"allow page waits for a notice", true, "allow", true, false, false, false, "nothing", ""},
      {"the update page covers the notice instead", true, "allow", true, false, false, true, "updatePage", ""},
      {"allow page", true, "allow", false, false, false, true, "setupPage", "allow"},
      {"configuration page", true, "configuration", false, false, false, false, "setupPage", "configuration"},
      {"ready page", true, "ready", false, false, false, true, "setupPage", "ready"},
      {"sign-in dots", false, "signIn", false, false, false, true, "signInDots", ""},
      {"no dots with a pending action", false, "signIn", false, false, true, true, "updatePage", ""},
      {"no dots under a notice", false, "signIn", true, false, false, false, "nothing", ""},
      {"no dots once finished", false, "signIn", false, true, false, false, "nothing", ""},
      {"deferred allow page: update", false, "allow", false, false, false, true, "updatePage", ""},
      {"nothing", false, "ready", false, true, false, false, "nothing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupState setup;
    setup.setShowsPage(c.showsPage);
    setup.setStep(QString::fromUtf8(c.step));
    setup.setFinished(c.finished);
    UpdaterState updater;
    // A release is there in every row, so `update` alone decides whether the update page is a
    // candidate.
    updater.setAvailable(true);
    updater.setShowPage(c.update);
    SetupOverlayLook look;
    look.setSetup(&setup);
    look.setUpdater(&updater);
    look.setAppPageUp(c.appPageUp);
    look.setPendingAction(c.pending);
    EXPECT_EQ(look.cover(), QString::fromUtf8(c.cover));
    EXPECT_EQ(look.page(), QString::fromUtf8(c.page));
  }
  // A page wanted without a release shows nothing.
  UpdaterState updater;
  updater.setShowPage(true);
  // No set-up model is given to this one, so `cover()` must also answer with only an updater.
  SetupOverlayLook look;
  look.setUpdater(&updater);
  EXPECT_EQ(look.cover(), QStringLiteral("nothing"));
}

// The confirmation needs a change from a known "not on" state to "on". Coming from "unknown" the
// service may have been on all along, and from "on" nothing changes, so both go straight to the
// configuration page.
TEST(SetupLooksTest, AllowedConfirmationOnlyAfterTheServiceWasSeenOff) {
  struct Case {
    const char* from;
    bool confirms;
  } cases[] = {{"off", true}, {"waiting", true}, {"failed", true}, {"restart", true}, {"unknown", false}, {"on", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    SetupState setup;
    // The starting state is staged before the look gets the model, so this is the first state the
    // look sees.
    setup.setExt(QString::fromUtf8(c.from));
    setup.setStep(QStringLiteral("allow"));
    setup.setShowsPage(true);
    SetupOverlayLook look;
    // A short hold, so the confirmation ends well within the wait further down.
    look.setAllowedHold(40);
    look.setSetup(&setup);
    // The model moves on to the next step at once. The look has to hold the old page by itself, or
    // the confirmation would never be seen.
    setup.setExt(QStringLiteral("on"));
    setup.setStep(QStringLiteral("configuration"));
    EXPECT_EQ(look.justAllowed(), c.confirms);
    EXPECT_EQ(look.cover(), c.confirms ? QStringLiteral("allowedConfirmation") : QStringLiteral("setupPage"));
    EXPECT_EQ(look.page(), c.confirms ? QStringLiteral("allow") : QStringLiteral("configuration"));
    // The dots are held together with the page; otherwise they would already mark the next step
    // under the confirmation.
    EXPECT_EQ(look.dotsStep(), c.confirms ? QStringLiteral("allow") : QStringLiteral("configuration"));
    // The confirmation goes by itself, and the next step's page follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !look.justAllowed(); }, 5000));
    EXPECT_EQ(look.page(), QStringLiteral("configuration"));
  }
}

// The note counts as seen when the step after "move" is left, or when the set-up finishes.
// Arriving at "signIn" from "move" is when it can first be read, so that change alone sends
// nothing.
TEST(SetupLooksTest, InstalledNoteIsSeenWhenTheStepMovesOnOrTheSetUpFinishes) {
  SetupState setup;
  setup.setStep(QStringLiteral("move"));
  SetupOverlayLook look;
  look.setSetup(&setup);
  QSignalSpy spy(&setup, &SetupState::requested);
  // Counts over the whole recording, so the expected numbers add up through the test: 0, 1, 1, 2.
  const auto seen = [&] { return actions(spy).count(QStringLiteral("installedNoteSeen")); };
  setup.setStep(QStringLiteral("signIn"));  // from the move step: not seen yet
  EXPECT_EQ(seen(), 0);
  setup.setStep(QStringLiteral("allow"));
  EXPECT_EQ(seen(), 1);
  setup.setCameBackStillOff(true);  // other changes leave it
  EXPECT_EQ(seen(), 1);
  setup.setFinished(true);
  EXPECT_EQ(seen(), 2);
  EXPECT_FALSE(look.footNote() && look.dotsStep() == QStringLiteral("move"));
}

// An empty `failure` means none, and a `fraction` of -1 means the size is unknown, so no
// percentage is shown.
struct UpdateCase {
  const char* what;
  const char* failure;
  bool retryable, installing;
  const char* phase;
  double fraction;
  const char* message;
  const char* primary;
  bool busy;
};

// A failure's own text replaces the message, and `retryable` chooses between "Try again" and
// "Download". The "connecting" row has `installing` off and is still busy, so the phase alone is
// enough for that.
TEST(SetupLooksTest, UpdatePageTexts) {
  // Percentages are rounded to the nearest whole number, halves up: 0.005 shows 1%, 0.424 shows
  // 42% and 0.995 shows 100%, though the download is not complete yet.
  const UpdateCase cases[] = {
      {"ready", "", false, false, "", -1,
       "Wren VPN 2.4.1 is ready to install. Wren checks it is ours before it opens.", "Install update", false},
      {"downloading, size unknown", "", false, true, "downloading", -1, "Downloading\u2026", "Installing\u2026", true},
      {"downloading 0.5 %", "", false, true, "downloading", 0.005, "Downloading\u2026 1%", "Installing\u2026", true},
      {"downloading 42.4 %", "", false, true, "downloading", 0.424, "Downloading\u2026 42%", "Installing\u2026", true},
      {"downloading 99.5 %", "", false, true, "downloading", 0.995, "Downloading\u2026 100%", "Installing\u2026",
       true},
      {"connecting", "", false, false, "connecting", -1, "Connecting\u2026", "Installing\u2026", true},
      {"checking", "", false, true, "checking", -1, "Checking the download\u2026", "Installing\u2026", true},
      {"installing", "", false, true, "installing", -1, "Installing\u2026", "Installing\u2026", true},
      {"retryable failure", "The download didn\u2019t finish.", true, false, "", -1,
       "The download didn\u2019t finish.", "Try again", false},
      {"final failure", "Wren couldn\u2019t install the update here.", false, false, "", -1,
       "Wren couldn\u2019t install the update here.", "Download", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UpdaterState u;
    u.setAvailable(true);
    u.setShowPage(true);
    u.setVersion(QStringLiteral("2.4.1"));
    u.setFailure(QString::fromUtf8(c.failure));
    u.setRetryable(c.retryable);
    u.setInstalling(c.installing);
    u.setPhase(QString::fromUtf8(c.phase));
    u.setFraction(c.fraction);
    EXPECT_EQ(u.title(), QStringLiteral("A new version of Wren is ready"));
    EXPECT_EQ(u.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(u.primaryLabel(), QString::fromUtf8(c.primary));
    EXPECT_EQ(u.secondaryLabel(), QStringLiteral("Later"));
    EXPECT_EQ(u.footnote(), QStringLiteral("Wren restarts by itself. The VPN reconnects after."));
    EXPECT_EQ(u.busy(), c.busy);
    QSignalSpy install(&u, &UpdaterState::installRequested);
    u.install();
    // A busy page ignores the press. The final failure still sends the same signal, although its
    // button reads "Download".
    EXPECT_EQ(install.count(), c.busy ? 0 : 1);
    // Called in the busy rows too: the model puts the page aside even then, and it is the page
    // that disables its button.
    u.later();
    EXPECT_FALSE(u.wanted());
    EXPECT_TRUE(u.available());  // the release stays
  }
}

TEST(SetupLooksTest, LoopClockRunsOnlyWhileSeenAndShowsItsStillFrameOtherwise) {
  // In seconds: 1000 whole loops of 8.4 plus 2.0, so the phase must come out as 2.0 whatever the
  // number of loops gone by.
  double now = 8.4 * 1000 + 2.0;
  LoopClock clock;
  // Captured by reference, so adding to `now` moves the clock's time. The variable is declared
  // before the clock and therefore outlives it.
  clock.setNow([&] { return now; });
  clock.setPeriod(8.4);
  clock.setStill(5.6);
  EXPECT_FALSE(clock.ticking());
  clock.setRunning(true);
  EXPECT_TRUE(clock.ticking());
  // Taking the remainder of 8402 by 8.4 leaves a small floating-point error, hence the tolerance.
  EXPECT_NEAR(clock.t(), 2.0, 1e-6);
  now += 1.5;
  QSignalSpy ticks(&clock, &LoopClock::tChanged);
  // The new phase has to arrive through a frame tick. Changing `now` tells the clock nothing, so
  // the test runs the event loop until `tChanged` comes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() > 0; }, 5000));
  EXPECT_NEAR(clock.t(), 3.5, 1e-6);
  // Hidden: the frame timer stops.
  clock.setRunning(false);
  EXPECT_FALSE(clock.ticking());
  // Shown again: the wall-clock phase, not where it stopped.
  now += 6.0;
  clock.setRunning(true);
  // 2.0 + 1.5 + 6.0 is 9.5 into the loop, one period more than 8.4, which leaves 1.1. Going on
  // from where it stopped would give 3.5.
  EXPECT_NEAR(clock.t(), 9.5 - 8.4, 1e-6);
  // Reduced motion: the still frame, no timer.
  clock.setReduceMotion(true);
  EXPECT_FALSE(clock.ticking());
  // An exact comparison works here, because the still value is passed on as it was set, with no
  // remainder taken.
  EXPECT_DOUBLE_EQ(clock.t(), 5.6);
  // Lifted before the next check, so that the stop below can only come from the fixed phase.
  clock.setReduceMotion(false);
  // A fixed phase stands still too.
  clock.setPhase(1.3);
  EXPECT_FALSE(clock.ticking());
  EXPECT_DOUBLE_EQ(clock.t(), 1.3);
}

}  // namespace
}  // namespace setupLooksTest
}  // namespace wren::ui
