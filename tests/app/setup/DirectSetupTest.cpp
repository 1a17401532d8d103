/*
 * Drives the set-up model through its steps with a fake installer, a fake VPN service and a
 * virtual clock, so that delays can be checked to the millisecond. A test reports page and app
 * events to the model, answers the requests that the fake installer has recorded, then reads the
 * resulting state, step and log lines. Settings, installer and service outlive a rebuilt model,
 * which lets a test play the next launch. Work must be run with idle() or a clock advance before
 * its result can be read. The configuration tests add a real controller, whose keychain work runs
 * on a pool thread.
 */
#include "app/setup/DirectSetup.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/setup/FakeServiceInstaller.h"
#include "app/tunnel/FakeVpnService.h"
#include "app/tunnel/PoolDrive.h"
#include "app/tunnel/TunnelController.h"
#include "core/store/Keychain.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/VirtualClock.h"
#include "platform/desktop/LoginItem.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"

namespace wren {
namespace directSetupTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Ext = DirectSetup::Extension;
using Conf = DirectSetup::Configuration;
using Step = DirectSetup::Step;
using Result = ServiceInstaller::Result;

// Used as the set-up's tunnel identifier and as the default provider of a test configuration, so
// the two match unless a test passes another provider.
constexpr const char* kTunnel = "test.wren.direct.tunnel";

InstalledService build(std::string version, bool enabled, bool awaiting = false) {
  InstalledService b;
  b.version = std::move(version);
  b.shortVersion = "1.0";
  b.enabled = enabled;
  b.awaitingApproval = awaiting;
  return b;
}

// Stands in for the login item. With an error set, a call is still counted but leaves the status
// unchanged, as a failed registration would.
class FakeLoginItem final : public LoginItem {
 public:
  Status s = Status::notRegistered;
  int registers = 0, unregisters = 0;
  std::optional<std::string> error;
  Status status() const override { return s; }
  std::optional<std::string> registerItem() override {
    ++registers;
    if (!error) s = Status::enabled;
    return error;
  }
  std::optional<std::string> unregisterItem() override {
    ++unregisters;
    if (!error) s = Status::notRegistered;
    return error;
  }
};

// A gate that never holds up the controller: it is ready at once and has nothing to replace. The
// set-up under test is therefore not also the controller's gate.
class NoGate final : public SetupGate {
 public:
  asio::awaitable<void> replaceIfDue() override { co_return; }
  bool isReady() const override { return true; }
  void present() override {}
};

// Holds one model at a time along with the fakes around it. The hooks read or record into the
// members here, so a test can change the surroundings of a model that already exists.
class DirectSetupTest : public ::testing::Test {
 protected:
  DirectSetupTest() { make(); }
  // Destroys the model first, then runs the handlers it left behind while the clock and the fakes
  // are still alive.
  ~DirectSetupTest() override {
    setup.reset();
    clock.runUntilIdle();
  }

  // Drops the old model before building the next, so two never share the installer. Stored
  // settings, recorded requests and configurations stay, which is why tests clear the requests
  // when they count from zero.
  void make(bool previewing = false) {
    if (setup) setup.reset();
    DirectSetup::Hooks hooks;
    // Read at the time of the call, so changing place affects the step of the current model
    // without another make().
    hooks.place = [this] { return place; };
    hooks.appActive = [this] { return appActive; };
    hooks.openSettings = [this](const std::string& link) {
      opened.push_back(link);
      return settingsOpen;
    };
    hooks.systemMajor = [] { return 30; };
    hooks.runMove = [this] {
      ++moves;
      return moveResult;
    };
    hooks.relaunch = [this](const MoveRelaunch& r) {
      relaunched.push_back(r);
      return relaunchStarts;
    };
    hooks.log = [this](std::string_view cat, std::string_view, const std::string& line) {
      logs.push_back(std::string(cat) + ": " + line);
    };
    // No timing is given, so the default waits apply: the tests below see 900 ms before an
    // activation, 2 s between watch questions and 8 s for a replacement. No pool is given either,
    // and idle() is enough to see how a move ended.
    setup = std::make_unique<DirectSetup>(DirectSetup::Deps{.main = io.get_executor(),
                                                            .clock = clock,
                                                            .installer = installer,
                                                            .service = service,
                                                            .defaults = defaults,
                                                            .pool = nullptr,
                                                            .loginItem = &login,
                                                            .tunnelId = kTunnel,
                                                            .ourVersion = "42",
                                                            .previewing = previewing,
                                                            .hooks = hooks});
  }

  // Compares whole lines in the form "category: text", without the hook's middle argument. Part of
  // a line does not match.
  bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
  // Runs what is ready without firing later timers. ReplaceIfDue relies on this: it calls idle()
  // on both sides of a 3 s advance and still measures exactly 3 s.
  void idle() { clock.runUntilIdle(); }
  // Runs an operation on virtual time, with one minute as the limit. DirectSetupConfigurationTest
  // replaces it, because pool work needs more than the clock.
  void run(asio::awaitable<void> op) { clock.run(std::move(op), 1min); }
  // Answers the newest activation request with `result`.
  void finishActivation(Result result) {
    installer.finish(installer.lastActivation(), result);
    idle();
  }
  // Turns the service on through a properties answer and the measurement that follows.
  void turnOn(bool configured = true) {
    // The configuration has to be in place before the refresh, since turning on also measures it.
    // With false, whatever the service already holds is left alone.
    if (configured) service.configurations = {configuration()};
    installer.autoProperties = std::vector{build("42", true)};
    setup->refresh();
    idle();
    // Takes the automatic answer away again, so later properties requests stay open until a test
    // answers them.
    installer.autoProperties.reset();
    ASSERT_EQ(setup->ext(), Ext::on);
  }
  static VpnConfiguration configuration(std::string provider = kTunnel) {
    VpnConfiguration c;
    c.providerIdentifier = std::move(provider);
    return c;
  }

  // The clock, the installer and the service are built from members above them, and the model
  // comes last because it refers to nearly everything here.
  asio::io_context io;
  VirtualClock clock{io};
  test::TempDir dir;
  SettingsStore defaults{dir.path() / "settings.json"};
  test::FakeServiceInstaller installer{io.get_executor()};
  test::FakeVpnService service{clock};
  FakeLoginItem login;
  DirectSetup::Place place{.isInApplications = true, .isAppFileInFolder = true};
  bool appActive = true;
  bool settingsOpen = true;
  std::vector<std::string> opened;
  int moves = 0;
  MoveResult moveResult;
  std::vector<MoveRelaunch> relaunched;
  bool relaunchStarts = true;
  std::vector<std::string> logs;
  std::unique_ptr<DirectSetup> setup;
};

// The rows fix the order in which the steps win: move, sign in, allow, configuration, ready. The
// first row is also signed out, yet gives move; the second has everything done, but a copy
// installed elsewhere still gives move.
TEST_F(DirectSetupTest, StepRule) {
  struct Row {
    bool inApplications;
    bool elsewhere;
    bool signedIn;
    bool on;
    Conf conf;
    Step want;
  } rows[] = {
      {false, false, false, true, Conf::installed, Step::move},
      {true, true, true, true, Conf::installed, Step::move},
      {true, false, false, true, Conf::installed, Step::signIn},
      {true, false, true, false, Conf::installed, Step::allow},
      {true, false, true, true, Conf::missing, Step::configuration},
      {true, false, true, true, Conf::installed, Step::ready},
  };
  for (const auto& r : rows) {
    // Puts back a good place before the model is built and turned on. The row's own place is set
    // afterwards, so it affects the step alone and not the preparation.
    place = DirectSetup::Place{.isInApplications = true, .isAppFileInFolder = true};
    make();
    // The fake service outlives the model, so a configuration from the previous row would
    // otherwise turn missing into installed.
    service.configurations.clear();
    if (r.conf == Conf::installed) service.configurations = {configuration()};
    if (r.on) turnOn(r.conf == Conf::installed);
    place.isInApplications = r.inApplications;
    place.installedElsewhere =
        r.elsewhere ? std::optional<std::filesystem::path>("/home/u/Applications/Wren VPN.AppImage") : std::nullopt;
    EXPECT_EQ(setup->step(r.signedIn), r.want) << static_cast<int>(r.want);
  }
  // 4 is the highest number that names a step. Numbers just outside the range give nothing instead
  // of being clamped.
  EXPECT_EQ(DirectSetup::stepFrom(4), Step::ready);
  EXPECT_EQ(DirectSetup::stepFrom(5), std::nullopt);
  EXPECT_EQ(DirectSetup::stepFrom(-1), std::nullopt);
}

TEST_F(DirectSetupTest, NothingKnownYetGivesAllowWithoutAPage) {
  EXPECT_EQ(setup->step(true), Step::allow);
  // The step is already allow, but the page is held back until a first answer shows that the
  // service really is off. This keeps the page from showing while the state is still unknown.
  EXPECT_FALSE(setup->showsPage(true));
  EXPECT_FALSE(setup->showsPage(false)) << "no page for the sign-in step";
  setup->refresh();
  ASSERT_EQ(installer.propertyRequests(), 1);
  // An empty list is an answer too: no build is installed, so the state becomes off and the page
  // may show.
  installer.answerProperties(installer.requests[0].id, {});
  idle();
  EXPECT_EQ(setup->ext(), Ext::off);
  EXPECT_TRUE(setup->showsPage(true));
  // Putting the set-up off hides the page without changing the step; present() takes that back.
  setup->setDeferred(true);
  EXPECT_FALSE(setup->showsPage(true));
  setup->present();
  EXPECT_FALSE(setup->deferred());
  EXPECT_TRUE(setup->showsPage(true));
}

TEST_F(DirectSetupTest, ReadyUntilFinishedThenLoginItemApplied) {
  turnOn();
  EXPECT_EQ(setup->configuration(), Conf::installed);
  EXPECT_EQ(setup->step(true), Step::ready);
  EXPECT_TRUE(setup->showsPage(true));
  setup->finish();
  EXPECT_FALSE(setup->showsPage(true));
  // The flag is stored, so the next launch can tell that the set-up was finished. Login at start
  // is on by default, hence the single registration.
  EXPECT_EQ(defaults.getBool(DirectSetup::finishedKey), true);
  EXPECT_EQ(login.registers, 1);
  // Finishing again while registered registers no more; turning it off unregisters.
  setup->finish();
  // The login item's status is checked first: it is already enabled, so the count stays at 1.
  EXPECT_EQ(login.registers, 1);
  setup->setOpenAtLogin(false);
  setup->finish();
  EXPECT_EQ(login.unregisters, 1);
  login.error = "disk full";
  // The previous finish left the item unregistered. Enabling it by hand gives this finish
  // something to unregister, and the set error makes that attempt fail and reach the log.
  login.s = LoginItem::Status::enabled;
  setup->finish();
  EXPECT_TRUE(logged("setup: login item: disk full"));
  // A new model reads the stored flag.
  make();
  EXPECT_TRUE(setup->finished());
}

// In preview the real place is ignored, so the copy elsewhere is not reported.
TEST_F(DirectSetupTest, PreviewShowsEveryPageButSignInAndTouchesNothing) {
  make(true);
  place.installedElsewhere = "/elsewhere";
  EXPECT_EQ(setup->installedElsewhere(), std::nullopt);
  setup->refresh();
  setup->pageAppeared(true);
  // 5 s is well past the 900 ms activation delay and two watch periods, so an empty request list
  // shows that neither was acted on.
  clock.advance(5s);
  EXPECT_TRUE(installer.requests.empty());
  EXPECT_TRUE(setup->showsPage(true));
  EXPECT_FALSE(setup->showsPage(false));
}

// Preview mode is asked for by the variable's presence alone: the empty value and "0" ask for it too,
// and no other variable does.
TEST(DirectSetupPreview, PresenceOfTheVariableAlone) {
  // One pretended environment: variable is the name that is set in it, and value is what it holds.
  struct Case {
    const char* name;
    std::optional<std::string> value;
    const char* variable;
    bool preview;
  };
  const Case cases[] = {
      {"unset", std::nullopt, "WREN_SETUP_PREVIEW", false},
      {"empty", "", "WREN_SETUP_PREVIEW", true},
      {"zero", "0", "WREN_SETUP_PREVIEW", true},
      {"one", "1", "WREN_SETUP_PREVIEW", true},
      {"another variable", "1", "WREN_SETUP_PREVIEWS", false},
      {"other case", "1", "wren_setup_preview", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    // Records the names asked for and compares them exactly. With WREN_SETUP_PREVIEWS set, the
    // question for WREN_SETUP_PREVIEW therefore finds nothing.
    auto read = [&](std::string_view name) -> std::optional<std::string> {
      asked.emplace_back(name);
      return name == c.variable ? c.value : std::nullopt;
    };
    EXPECT_EQ(DirectSetup::previewRequested(read), c.preview) << c.name;
    // Exactly one question, under the exact name, so no second spelling is tried.
    EXPECT_EQ(asked, std::vector<std::string>{"WREN_SETUP_PREVIEW"}) << c.name;
  }
  // A reader without a function behind it counts as preview not asked for.
  EXPECT_FALSE(DirectSetup::previewRequested(DirectSetup::EnvReader{}));
}

// The process form reads the real environment at each call.
TEST(DirectSetupPreview, ProcessEnvironment) {
  const char* before = std::getenv("WREN_SETUP_PREVIEW");
  // Copies the text at once, because the pointer from getenv may no longer be good after setenv or
  // unsetenv.
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ASSERT_EQ(::unsetenv("WREN_SETUP_PREVIEW"), 0);
  EXPECT_FALSE(DirectSetup::previewRequested());
  ASSERT_EQ(::setenv("WREN_SETUP_PREVIEW", "", 1), 0);
  EXPECT_TRUE(DirectSetup::previewRequested());
  // Puts the variable back as it was, set or absent, since the environment is shared by the tests
  // in this process.
  if (saved) {
    ::setenv("WREN_SETUP_PREVIEW", saved->c_str(), 1);
  } else {
    ::unsetenv("WREN_SETUP_PREVIEW");
  }
}

// The delay counts from the page's appearance, not from its settling: 500 ms + 399 ms = 899 ms
// gives no request, and the next millisecond completes 900 ms. What matters is that the page has
// settled by then.
TEST_F(DirectSetupTest, ActivationGoesOutAfterTheDelayOnceSettled) {
  turnOn();
  make();
  installer.requests.clear();
  // Not settled: the delay started on appearance ends without a request.
  setup->pageAppeared(false);
  clock.advance(500ms);
  setup->pageSettled(true);  // a delay is pending: it decides
  clock.advance(399ms);
  EXPECT_EQ(installer.activations(), 0);
  clock.advance(1ms);
  EXPECT_EQ(installer.activations(), 1);
  EXPECT_TRUE(logged("onboarding: activation request submitted for test.wren.direct.tunnel build 42"));
  // Sending the request does not change the state. The state moves to waiting when the installer
  // reports that approval is needed; until then requestAlive() is the sign that something is under
  // way.
  EXPECT_EQ(setup->ext(), Ext::off);
  EXPECT_TRUE(setup->machine().requestAlive());
}

// Covers the conditions checked when the delay ends: the page has settled, the app is active and
// the page is still up.
TEST_F(DirectSetupTest, ActivationWaitsForSettledActiveAndPageUp) {
  setup->pageAppeared(false);
  clock.advance(900ms);
  EXPECT_EQ(installer.activations(), 0);
  // The first delay ran out at 900 ms with the page unsettled and sent nothing. Settling now
  // starts a full new delay, so 899 ms is still too early.
  setup->pageSettled(true);  // none pending: 0.9 s from now
  clock.advance(899ms);
  EXPECT_EQ(installer.activations(), 0);
  clock.advance(1ms);
  EXPECT_EQ(installer.activations(), 1);

  make();
  // The counts come from the recorded requests, so the activation above must go before zero can be
  // expected.
  installer.requests.clear();
  appActive = false;
  setup->pageAppeared(true);
  clock.advance(1s);
  EXPECT_EQ(installer.activations(), 0) << "no request while the app is in the background";

  make();
  appActive = true;
  setup->pageAppeared(true);
  clock.advance(500ms);
  // Leaves 500 ms into the delay. The 5 s that follow would show a request if the delay had not
  // been dropped.
  setup->pageDisappeared();
  clock.advance(5s);
  EXPECT_EQ(installer.activations(), 0) << "the page went away within the delay";
}

// The page is left unsettled so that no activation mixes with the watch's questions. The first
// question comes a full period after the appearance, and the second at 4 s, even though the first
// was never answered.
TEST_F(DirectSetupTest, WatchAsksEveryTwoSecondsUntilOn) {
  setup->pageAppeared(false);
  EXPECT_EQ(installer.propertyRequests(), 0);
  clock.advance(2s);
  EXPECT_EQ(installer.propertyRequests(), 1);
  clock.advance(1999ms);
  EXPECT_EQ(installer.propertyRequests(), 1);
  clock.advance(1ms);
  EXPECT_EQ(installer.propertyRequests(), 2);
  installer.answerProperties(installer.requests.back().id, {build("42", true)});
  idle();
  EXPECT_EQ(setup->ext(), Ext::on);
  clock.advance(10s);
  EXPECT_EQ(installer.propertyRequests(), 2) << "the watch stops once the service is on";
  // No timer is left, so the watch has really ended and is not merely waking up without asking.
  EXPECT_EQ(clock.pendingTimers(), 0u);

  // Never while the page is down.
  make();
  installer.requests.clear();
  setup->pageAppeared(false);
  setup->pageDisappeared();
  clock.advance(10s);
  EXPECT_EQ(installer.propertyRequests(), 0);
}

TEST_F(DirectSetupTest, ApprovalThroughTheSystemsAuthorisation) {
  // Set before the service turns on, because that change triggers the measurement checked at the
  // end.
  service.configurations = {configuration()};
  setup->pageAppeared(true);
  clock.advance(900ms);
  ASSERT_EQ(installer.activations(), 1);
  installer.needsApproval(installer.lastActivation());
  idle();
  EXPECT_EQ(setup->ext(), Ext::waiting);
  // The watch's properties answers show the build waiting; an empty one keeps waiting while alive.
  clock.advance(2s);
  // At 2.9 s the newest request is the question the watch asked at 2 s. An empty answer would
  // normally mean off, but a live activation outranks it.
  installer.answerProperties(installer.requests.back().id, {});
  idle();
  EXPECT_EQ(setup->ext(), Ext::waiting);
  // Completion alone turns the service on; no properties answer is needed for it.
  finishActivation(Result::completed);
  EXPECT_EQ(setup->ext(), Ext::on);
  EXPECT_EQ(setup->configuration(), Conf::installed) << "turning on measures the configuration";
  EXPECT_TRUE(logged("onboarding: state notRequested -> waiting (delegate)"));
  EXPECT_TRUE(logged("onboarding: state waiting -> on (delegate)"));
  EXPECT_TRUE(logged("setup: extension: on"));
}

// Each row gives a failure code, the state it leads to, whether the page says the service is still
// off, and how many properties questions follow. Code 12, for example, keeps waiting and asks once
// more, while 13 keeps waiting without asking.
TEST_F(DirectSetupTest, FailureCodes) {
  struct Row {
    long code;
    Ext want;
    bool stillOff;
    int extraProperties;
  } rows[] = {{12, Ext::waiting, false, 1}, {13, Ext::waiting, false, 0}, {11, Ext::off, true, 0},
              {3, Ext::off, false, 0},      {9, Ext::failed, false, 0}};
  for (const auto& r : rows) {
    make();
    installer.requests.clear();
    // Sends the activation at once, with no page and no delay. Reporting the need for approval
    // then puts every row in the same state, waiting, before it fails.
    setup->retryActivation();
    installer.needsApproval(installer.lastActivation());
    idle();
    ASSERT_EQ(setup->ext(), Ext::waiting);
    int before = installer.propertyRequests();
    installer.fail(installer.lastActivation(), r.code);
    idle();
    EXPECT_EQ(setup->ext(), r.want) << r.code;
    EXPECT_EQ(setup->cameBackStillOff(), r.stillOff) << r.code;
    // Counts from just before the failure, so earlier questions do not matter.
    EXPECT_EQ(installer.propertyRequests() - before, r.extraProperties) << r.code;
    setup->pageDisappeared();
  }
}

TEST_F(DirectSetupTest, SameBuildIsKeptNotReportedAsFailure) {
  setup->retryActivation();
  auto id = installer.lastActivation();
  // Both builds are 42, so the replacement is refused even though their enabled flags differ: the
  // version decides.
  EXPECT_EQ(installer.askReplacement(id, build("42", true), build("42", false)),
            ServiceInstaller::ReplacementAction::cancel);
  int before = installer.propertyRequests();
  // The same code 11 sets the still-off notice in FailureCodes. Here it is the result of our own
  // cancel, so the model asks for the properties again instead of showing that notice.
  installer.fail(id, 11);
  idle();
  EXPECT_EQ(setup->ext(), Ext::off);
  EXPECT_FALSE(setup->cameBackStillOff());
  EXPECT_EQ(installer.propertyRequests(), before + 1);
  EXPECT_TRUE(logged("onboarding: activation not needed (same build installed); re-checking"));
  // Another build is replaced.
  setup->retryActivation();
  EXPECT_EQ(installer.askReplacement(installer.lastActivation(), build("41", true), build("42", false)),
            ServiceInstaller::ReplacementAction::replace);
}

// A return counts if it comes more than 2 s after opening, and the still-off notice follows 1.8 s
// later. The page must still be up at that moment.
TEST_F(DirectSetupTest, BackFromSettingsOnlyAfterTwoSeconds) {
  setup->pageAppeared(true);
  setup->openSystemSettings();
  // No settings program is opened: the activation brings up the system's authentication dialog.
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(installer.activations(), 1);
  clock.advance(2s);
  setup->becameActive();  // exactly 2 s: no return
  // Now 3.9 s after opening. Had the return at 2 s counted, the notice would have come at 3.8 s,
  // so this check would catch it.
  clock.advance(1900ms);
  EXPECT_FALSE(setup->cameBackStillOff());
  clock.advance(600ms);  // 4.5 s after opening
  setup->becameActive();
  // The return at 4.5 s is the one that counts: nothing at 6.299 s, the notice at 6.3 s.
  clock.advance(1799ms);
  EXPECT_FALSE(setup->cameBackStillOff());
  clock.advance(1ms);
  EXPECT_TRUE(setup->cameBackStillOff());
  // Opening again clears it; a return while the page has gone sends nothing.
  setup->openSystemSettings();
  EXPECT_FALSE(setup->cameBackStillOff());
  clock.advance(3s);
  setup->becameActive();
  // The page leaves inside the 1.8 s, so the notice that was on its way is dropped.
  setup->pageDisappeared();
  clock.advance(2s);
  EXPECT_FALSE(setup->cameBackStillOff());
}

TEST_F(DirectSetupTest, OpenSettingsWhileOnAsksNothingAndOpensNoSettingsProgram) {
  turnOn();
  installer.requests.clear();
  // Makes the hook report failure if a link is tried. Since the guides have no links, the hook is
  // not called and the "no link opened" line must not appear.
  settingsOpen = false;
  setup->openSystemSettings();
  EXPECT_EQ(installer.activations(), 0);
  for (auto guide : {ExtensionSettingsGuide::privacySecurity, ExtensionSettingsGuide::networkExtensions,
                     ExtensionSettingsGuide::generic})
    EXPECT_TRUE(ExtensionSettings::settingsLinks(guide).empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(logged("onboarding: approval asked in the system's authentication dialog"));
  EXPECT_FALSE(logged("onboarding: open settings: no link opened"));
  setup->openHelp();
  EXPECT_TRUE(setup->showHelp());
  EXPECT_TRUE(logged("onboarding: help page opened (guide generic)"));
}

// Sets done when the replacement lets the connect go on. It takes both arguments by reference, so
// they must outlive the coroutine.
asio::awaitable<void> replaceAndMark(DirectSetup& setup, bool& done) {
  co_await setup.replaceIfDue();
  done = true;
}

TEST_F(DirectSetupTest, ReplaceIfDue) {
  // Not due: at once.
  turnOn();
  installer.requests.clear();
  bool done = false;
  // co_spawn queues the coroutine; idle() then runs it until it finishes or has to wait.
  asio::co_spawn(io, replaceAndMark(*setup, done), asio::detached);
  idle();
  EXPECT_TRUE(done);
  EXPECT_EQ(installer.activations(), 0);

  // Another build enabled: one activation; the connect goes on when it completes.
  installer.autoProperties = std::vector{build("41", true)};
  // The service stays on, but with build 41 against our 42, so a replacement becomes due.
  setup->refresh();
  idle();
  installer.autoProperties.reset();
  ASSERT_TRUE(setup->machine().replacementDue());
  done = false;
  auto start = clock.monoNow();
  asio::co_spawn(io, replaceAndMark(*setup, done), asio::detached);
  idle();
  EXPECT_EQ(installer.activations(), 1);
  // The mark is cleared as the request goes out, before the install completes.
  EXPECT_FALSE(setup->machine().replacementDue());
  clock.advance(3s);
  EXPECT_FALSE(done);
  finishActivation(Result::completed);
  EXPECT_TRUE(done);
  // The connect was released by the completion at 3 s, well short of the 8 s limit.
  EXPECT_EQ(clock.monoNow() - start, 3s);

  // The user must approve the new build: the connect goes on after 8 s.
  installer.autoProperties = std::vector{build("41", true)};
  // Seeing build 41 again makes the replacement due a second time.
  setup->refresh();
  idle();
  installer.autoProperties.reset();
  done = false;
  start = clock.monoNow();
  asio::co_spawn(io, replaceAndMark(*setup, done), asio::detached);
  installer.needsApproval(installer.lastActivation());
  // One millisecond short of the limit the connect is still held; the next one releases it without
  // an answer from the user.
  clock.advance(7999ms);
  EXPECT_FALSE(done);
  clock.advance(1ms);
  EXPECT_TRUE(done);
  // Running out of time is not a failure: the state stays on.
  EXPECT_EQ(setup->ext(), Ext::on);
}

// Two cases in which a due replacement must not hold the connect. In both the mark stays set, so
// the replacement can still happen at a later connect.
TEST_F(DirectSetupTest, ReplaceIfDueReturnsAtOnceWhenGated) {
  installer.autoProperties = std::vector{build("41", true)};
  setup->refresh();
  idle();
  installer.autoProperties.reset();
  ASSERT_TRUE(setup->machine().replacementDue());
  // Outside the applications folder.
  place.isInApplications = false;
  bool done = false;
  asio::co_spawn(io, replaceAndMark(*setup, done), asio::detached);
  idle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(setup->machine().replacementDue());
  // With a request in flight.
  place.isInApplications = true;
  setup->openSystemSettings();  // on: no request
  setup->retryActivation();     // a request in flight
  done = false;
  // The call neither sends a second request nor waits for the one in flight.
  asio::co_spawn(io, replaceAndMark(*setup, done), asio::detached);
  idle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(setup->machine().replacementDue());
}

// Adds a real controller that shares the fake service with the set-up, so what the controller
// saves is what the set-up measures.
class DirectSetupConfigurationTest : public DirectSetupTest {
 protected:
  static Keychain openKeychain(const std::filesystem::path& dir) {
    Keychain::Options o;
    o.service = "test.wren.setup";
    o.directory = dir;
    o.backend = Keychain::Backend::file;
    return Keychain::open(o);
  }
  // Runs before the base destructor and before the members below are destroyed, so the pool, the
  // clock and the drive are still there to finish the shutdown.
  ~DirectSetupConfigurationTest() override { run(tunnel.shutdown()); }

  // The controller's keychain calls run on a pool: time moves only once they are back.
  void run(asio::awaitable<void> op) {
    // Set by the completion handler and polled by the drive, which turns the loop and the pool
    // together. An exception from the operation is thrown again, so it is not lost in a detached
    // coroutine.
    bool done = false;
    asio::co_spawn(io, std::move(op), [&done](std::exception_ptr e) {
      done = true;
      if (e) std::rethrow_exception(e);
    });
    ASSERT_TRUE(drive.runUntil([&] { return done; }, 1min));
  }

  Keychain keychain = openKeychain(dir.path() / "keys");
  TunnelFlag flag;
  NoGate gate;
  // The drive and the controller are built on this pool, so it stays above them.
  BlockingPool pool{1};
  test::PoolDrive drive{io, clock, pool};
  TunnelController tunnel{io.get_executor(), clock, pool, service, keychain, flag, gate, kTunnel};
};

// Refused needs both the configuration domain and code 5. Code 4 in that domain, or code 5 in
// another, gives failed.
TEST_F(DirectSetupConfigurationTest, InstallOutcomes) {
  struct Row {
    std::optional<VpnError> error;
    Conf want;
  } rows[] = {
      {std::nullopt, Conf::installed},
      {VpnError(VpnError::configurationDomain, 5, "refused"), Conf::refused},
      {VpnError(VpnError::configurationDomain, 4, "other"), Conf::failed},
      {VpnError("other.domain", 5, "other"), Conf::failed},
  };
  for (const auto& r : rows) {
    // Each row starts without a configuration, so an earlier success cannot decide a later result.
    service.configurations.clear();
    service.saveError = r.error;
    run(setup->installConfiguration(tunnel, true, false));
    EXPECT_EQ(setup->configuration(), r.want);
  }
  // An error is logged as its domain and code, without the message.
  EXPECT_TRUE(logged("setup: configuration: other.domain 5"));
}

// Follows one configuration through successive measurements. Refused gives way to installed when
// our own configuration is found, and from installed an empty list does lead back to missing.
TEST_F(DirectSetupConfigurationTest, MeasurementRules) {
  turnOn(false);
  service.saveError = VpnError(VpnError::configurationDomain, 5, "refused");
  run(setup->installConfiguration(tunnel, false, false));
  ASSERT_EQ(setup->configuration(), Conf::refused);
  EXPECT_EQ(setup->step(true), Step::configuration);
  EXPECT_TRUE(setup->showsPage(true));
  // Putting the set-up off hides the page even while a refusal is showing.
  setup->setDeferred(true);
  EXPECT_FALSE(setup->showsPage(true));
  service.configurations.clear();
  run(setup->measureConfiguration());
  EXPECT_EQ(setup->configuration(), Conf::refused) << "a measurement never turns refused into missing";
  service.configurations = {configuration("other.app.tunnel")};
  run(setup->measureConfiguration());
  EXPECT_EQ(setup->configuration(), Conf::refused) << "another provider's configuration is not ours";
  service.configurations = {configuration()};
  run(setup->measureConfiguration());
  EXPECT_EQ(setup->configuration(), Conf::installed);
  service.configurations.clear();
  run(setup->measureConfiguration());
  EXPECT_EQ(setup->configuration(), Conf::missing) << "a deleted configuration brings the step back";
  service.loadError = VpnError(VpnError::clientDomain, 101, "no service");
  // A new model, so that missing comes from the failed load and not from the measurement before
  // it.
  make();
  run(setup->measureConfiguration());
  EXPECT_EQ(setup->configuration(), Conf::missing) << "a failed load counts as none";
}

// The note is marked as seen once it has been up long enough, counted from its first appearance.
TEST_F(DirectSetupTest, InstalledNoteNeedsTwoSeconds) {
  ASSERT_TRUE(setup->showInstalledNote());
  setup->installedNoteSeen();
  EXPECT_TRUE(setup->showInstalledNote()) << "never appeared";
  setup->installedNoteAppeared();
  clock.advance(1s);
  setup->installedNoteAppeared();  // keeps the first time
  setup->installedNoteSeen();
  EXPECT_TRUE(setup->showInstalledNote());
  // Now 2.001 s after the first appearance. Had the second appearance restarted the count, only
  // 1.001 s would have passed and the note would stay.
  clock.advance(1001ms);
  setup->installedNoteSeen();
  EXPECT_FALSE(setup->showInstalledNote());
  EXPECT_EQ(defaults.getBool(DirectSetup::installedNotedKey), true);
  make();
  EXPECT_FALSE(setup->showInstalledNote());
  place.isInApplications = false;
  // Removes the stored mark, so it is the place alone that keeps the note hidden in the remaining
  // cases.
  defaults.remove(DirectSetup::installedNotedKey);
  make();
  EXPECT_FALSE(setup->showInstalledNote()) << "only when running from the applications folder";
  // A package's install is in place but is no app file in the applications folder.
  place = DirectSetup::Place{.isInApplications = true, .isAppFileInFolder = false};
  make();
  EXPECT_FALSE(setup->showInstalledNote()) << "never for a package's install";
}

TEST_F(DirectSetupTest, MoveRunsOnceAndReportsItsOutcome) {
  setup->moveToApplications();
  // Asked again while the first move is under way; the count of 1 below shows that it was ignored.
  setup->moveToApplications();
  EXPECT_EQ(setup->move(), DirectSetup::Move::moving);
  idle();
  EXPECT_EQ(moves, 1);
  // The default result carries no relaunch and counts as failed. Failure does not block another
  // attempt, as the next call shows.
  EXPECT_EQ(setup->move(), DirectSetup::Move::failed);
  moveResult = MoveRelaunch{"/home/u/Applications/Wren VPN.AppImage", "/home/u/Downloads/x.AppImage", std::nullopt};
  setup->moveToApplications();
  idle();
  EXPECT_EQ(moves, 2);
  ASSERT_EQ(relaunched.size(), 1u);
  EXPECT_EQ(relaunched[0], *moveResult);
  EXPECT_EQ(setup->move(), DirectSetup::Move::moving) << "the process ends with the relaunch";
  // Nothing could be started: the move is reported failed, not left "moving" until a restart.
  relaunchStarts = false;
  make();
  setup->moveToApplications();
  idle();
  // The record outlives the model, so this is one more than before: the relaunch was tried, and
  // its false answer is what turned the move into failed.
  EXPECT_EQ(relaunched.size(), 2u);
  EXPECT_EQ(setup->move(), DirectSetup::Move::failed);
}

}  // namespace
}  // namespace directSetupTest
}  // namespace wren
