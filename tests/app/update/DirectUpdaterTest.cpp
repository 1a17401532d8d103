// The self-updater against the service simulator's signed release (real HTTPS on loopback, real
// files in a temporary root), and its check and retry rules in virtual time.

#include "app/update/DirectUpdater.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <sys/stat.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "app/update/SignedAppFile.h"
#include "core/api/DirectStatus.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/async/VirtualClock.h"
#include "platform/crypto/Ed25519.h"
#include "platform/deploy/Deployment.h"
#include "platform/http/UrlSession.h"
#include "platform/json/Json.h"
#include "support/IoRun.h"
#include "support/ServiceSimulator.h"
#include "support/TempDir.h"

namespace wren {
namespace directUpdaterTest {
namespace {

namespace asio = boost::asio;
namespace fsys = std::filesystem;
using test::ServiceSimulator;
using Kind = DirectUpdater::Phase::Kind;

// The settings come from the compiled deployment, not from literals, so goodRecord and the
// simulator's releases must agree with that deployment. Its signing key has to be valid base64,
// since the decoded value is used without a look.
DirectUpdater::Settings localSettings() {
  const auto& d = Deployment::compiled();
  DirectUpdater::Settings s;
  s.signer = d.releaseSigner;
  s.downloadPrefix = "https://" + d.downloadHost + d.releaseDownloadPath;
  s.suffix = d.releaseSuffix;
  s.signingKey = *base64::decode(d.updateSigningKey);
  s.identifier = d.identifierPrefix + ".direct";
  s.downloadPage = "https://wren.test/download";
  return s;
}

// A record that passes the acceptance rules against running build 4000, so a test can break one
// field and know what caused the refusal. The digest has the right length but belongs to no real
// file, so tests that really install take their record from the simulator.
DirectRelease goodRecord() {
  DirectRelease r;
  r.build = 5000;
  r.version = "5.0.0";
  r.url = "https://dl.wren.test/linux/wren-5.0.0.AppImage";
  r.sha256 = std::string(64, 'a');
  r.teamId = localSettings().signer;
  return r;
}

// Uses the error_code forms, so a folder that does not exist gives an empty list instead of an
// exception. A downloads folder that was never made and one that was emptied therefore look the
// same to the tests.
std::vector<fsys::path> entries(const fsys::path& dir) {
  std::vector<fsys::path> out;
  std::error_code ec;
  for (fsys::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

std::string readAll(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Everything the updater touches, recorded.
struct Rig {
  // Leaves a real "old app" file in place, so the install tests can tell a kept app from a
  // replaced one by its content.
  explicit Rig(Clock& clock, asio::io_context& io) : clock(clock), io(io) {
    fsys::create_directories(apps);
    std::ofstream(installed) << "old app";
  }

  // The hooks hold this and read the fields when they are called, so a test may change build,
  // managed or openerWorks under a living updater. fetch and timing are taken at this call, so a
  // change to them needs a new updater.
  DirectUpdater::Deps deps() {
    DirectUpdater::Hooks h;
    h.currentBuild = [this] { return build; };
    h.installedFile = [this] { return installed; };
    h.packageManaged = [this] { return managed; };
    h.openUrl = [this](std::string url) -> asio::awaitable<bool> {
      // Recorded before the answer is given, so an opening that fails still shows which address
      // was tried.
      opened.push_back(url);
      co_return openerWorks;
    };
    // Relaunch and terminate just record the call. A full install can then run to its last step
    // without starting a program or ending the test process.
    h.relaunch = [this](const fsys::path& p) {
      relaunched.push_back(p);
      return true;
    };
    h.terminate = [this] { ++terminated; };
    h.log = [this](std::string_view level, const std::string& text) { logs.push_back(std::string(level) + ": " + text); };
    h.fetch = fetch;
    return DirectUpdater::Deps{io.get_executor(), {}, clock, pool, root.path() / "downloads", localSettings(), h, timing};
  }

  Clock& clock;
  asio::io_context& io;
  // The test that destroys the updater blocks exactly two jobs to fill this pool. Change both
  // numbers together, or the digest there would find a free thread.
  BlockingPool pool{2};
  test::TempDir root;
  // Built from root, and installed from apps, so these three fields must keep their order of
  // declaration.
  fsys::path apps = root.path() / "Applications";
  fsys::path installed = apps / "Wren VPN.AppImage";
  std::int64_t build = 4000;
  bool managed = false;
  bool openerWorks = true;
  std::vector<std::string> opened;
  std::vector<fsys::path> relaunched;
  int terminated = 0;
  std::vector<std::string> logs;
  DirectUpdater::Fetch fetch;
  DirectUpdater::Timing timing;
};

// --- acceptance -----------------------------------------------------------------------------------

TEST(DirectUpdaterAcceptance, EachRuleRefusesOnItsOwn) {
  auto s = localSettings();
  struct Case {
    const char* name;
    std::function<void(DirectRelease&)> change;
    bool accepted;
  };
  // The build must be strictly greater: against 4000, 5000 passes while 4000 and 3999 do not.
  // Prefix, suffix and signer are compared exactly, so a query after the suffix is enough to
  // refuse. The address with a space has the right start and end and fails only as an address. For
  // the digest the length of 64 alone counts, so 64 times z passes here.
  const Case cases[] = {
      {"newer build", [](DirectRelease&) {}, true},
      {"same build", [](DirectRelease& r) { r.build = 4000; }, false},
      {"older build", [](DirectRelease& r) { r.build = 3999; }, false},
      {"signer in other case", [](DirectRelease& r) { r.teamId = "79a550bd3f"; }, false},
      {"other signer", [](DirectRelease& r) { r.teamId = "WRENLOCAL1"; }, false},
      {"other host", [](DirectRelease& r) { r.url = "https://dl.other.test/linux/wren-5.0.0.AppImage"; }, false},
      {"other path", [](DirectRelease& r) { r.url = "https://dl.wren.test/mac/wren-5.0.0.AppImage"; }, false},
      {"suffix in capitals", [](DirectRelease& r) { r.url = "https://dl.wren.test/linux/wren-5.0.0.APPIMAGE"; }, false},
      {"suffix then query", [](DirectRelease& r) { r.url += "?x=1"; }, false},
      {"digest of 63", [](DirectRelease& r) { r.sha256.pop_back(); }, false},
      {"digest of 65", [](DirectRelease& r) { r.sha256 += "a"; }, false},
      {"digest not checked for hex here", [](DirectRelease& r) { r.sha256 = std::string(64, 'z'); }, true},
      {"no address", [](DirectRelease& r) { r.url = "https://dl.wren.test/linux/wren 5.AppImage"; }, false},
  };
  for (const auto& c : cases) {
    // A fresh record for each case, so no change carries over into the next one.
    auto r = goodRecord();
    c.change(r);
    EXPECT_EQ(DirectUpdater::acceptable(r, 4000, s), c.accepted) << c.name;
  }
}

TEST(DirectUpdaterAcceptance, BuildNumbersParseAsTheRunningBuildDoes) {
  // The whole text must be one number that fits 64 bits, with an optional sign. Anything else
  // gives 0 instead of a partial value: "12a" is not 12, and the long run of nines is not cut to
  // the largest value. A 0 can never pass as newer than build 4000.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"4102", 4102}, {"+7", 7}, {"-3", -3}, {"", 0}, {"12a", 0}, {"1.2", 0}, {"99999999999999999999", 0}, {"-", 0}};
  for (auto [text, want] : cases) EXPECT_EQ(DirectUpdater::parseBuild(text), want) << text;
}

// --- the check, in virtual time -------------------------------------------------------------------

// A clock whose wall time can be set back while the monotonic time goes on.
class WallShiftClock final : public Clock {
 public:
  explicit WallShiftClock(Clock& inner) : inner_(inner) {}
  // The shift touches this reading alone. monoNow and sleep go straight to the inner clock, so
  // code that measures elapsed time by the wall gives a different result from code that uses the
  // monotonic time.
  WallTime wallNow() const override { return inner_.wallNow() + shift; }
  MonoTime monoNow() const override { return inner_.monoNow(); }
  asio::awaitable<void> sleep(Duration d) override { return inner_.sleep(d); }
  Duration shift{};

 private:
  Clock& inner_;
};

// The order of the fields matters: the clocks need io, the rig needs the clock, and the updater's
// hooks point into the rig. Destruction runs the other way, so the updater goes first.
struct CheckFixture : ::testing::Test {
  asio::io_context io;
  VirtualClock virtualClock{io};
  WallShiftClock clock{virtualClock};
  Rig rig{clock, io};
  std::unique_ptr<DirectUpdater> updater = std::make_unique<DirectUpdater>(rig.deps());
  int asked = 0;
  bool failing = false;
  std::optional<DirectRelease> answer = goodRecord();
  // Counts before it fails, so asked is the number of requests started, not of answers. answer is
  // read at each run, so a test publishes another release by changing that field. The coroutine
  // reaches this through the lambda object, so the holder of the lambda must outlive the run.
  DirectUpdater::ReleaseQuery query = [this]() -> asio::awaitable<std::optional<DirectRelease>> {
    ++asked;
    if (failing) throw std::runtime_error("unreachable");
    co_return answer;
  };
  void check() { virtualClock.run(updater->check(query)); }
};

TEST_F(CheckFixture, ThrottleCountsOnTheMonotonicClockEvenWhenTheWallClockGoesBack) {
  check();
  EXPECT_EQ(asked, 1);
  check();  // within six hours
  EXPECT_EQ(asked, 1);
  // The user sets the wall clock back a day: nothing changes for the throttle.
  clock.shift = -std::chrono::hours(24);
  // No virtual time has passed since the first check, so this lands exactly on the limit, and the
  // limit itself still counts as too soon.
  virtualClock.advance(std::chrono::seconds(21600));
  check();  // exactly six hours still skips
  EXPECT_EQ(asked, 1);
  // Now 21600.001 seconds have passed on the monotonic clock, but the wall clock stands about 18
  // hours before the first check. A throttle on wall time would still skip here and asked would
  // stay at 1.
  virtualClock.advance(std::chrono::milliseconds(1));
  check();
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(updater->available());
  EXPECT_TRUE(updater->showPage());
}

TEST_F(CheckFixture, AFailedCheckIsAskedAgainAtTheNextCallASucceededOneNotForSixHours) {
  // Offline at launch: the next activation asks again, however soon.
  failing = true;
  check();
  EXPECT_EQ(asked, 1);
  virtualClock.advance(std::chrono::seconds(1));
  check();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(updater->available());
  failing = false;
  virtualClock.advance(std::chrono::seconds(1));
  check();
  EXPECT_EQ(asked, 3);
  ASSERT_TRUE(updater->available());
  // The new build is visible only to a request that is really sent, so it stays unseen through the
  // skipped check below.
  answer->build = 5001;
  // The success came 2 seconds after the first attempt, so this is 6 hours after the success but 6
  // hours and 2 seconds after that attempt. The skip shows that the time counts from the success.
  virtualClock.advance(std::chrono::hours(6));
  check();
  EXPECT_EQ(asked, 3);
  virtualClock.advance(std::chrono::seconds(1));
  check();
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(updater->available()->build, 5001);
}

TEST_F(CheckFixture, ACallWhileARequestWaitsDoesNotAskTwice) {
  bool release = false;
  // Stands in for a slow service: it looks at release once per virtual second. It is assigned
  // before the first spawn, because a running coroutine still uses the lambda it came from.
  query = [&]() -> asio::awaitable<std::optional<DirectRelease>> {
    ++asked;
    while (!release) co_await virtualClock.sleep(std::chrono::seconds(1));
    co_return answer;
  };
  asio::co_spawn(io, updater->check(query), asio::detached);
  // Brings the first check to its wait inside the query before the second one starts, so the two
  // calls really overlap.
  virtualClock.runUntilIdle();
  asio::co_spawn(io, updater->check(query), asio::detached);
  virtualClock.runUntilIdle();
  EXPECT_EQ(asked, 1);
  release = true;
  // Two seconds cover the one-second sleep that may still be pending, after which the loop sees
  // release and the first check ends.
  virtualClock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(updater->available());
  EXPECT_EQ(asked, 1);
}

TEST_F(CheckFixture, GateOfAPackageInstallOpensTheNoticeAddressOrTheDownloadPageAndKeepsAnUnopenedOne) {
  struct Case {
    const char* name;
    std::optional<std::string> link;
    bool openerWorks;
    std::string opened;
    bool unopened;
  };
  const Case cases[] = {
      {"notice address", "https://wren.test/get/linux", true, "https://wren.test/get/linux", false},
      {"no address", std::nullopt, true, "https://wren.test/download", false},
      {"address that is no https address", "javascript:alert(1)", true, "https://wren.test/download", false},
      {"broken escape", "https://a%htb#f", true, "https://wren.test/download", false},
      {"no host", "https://?x", true, "https://wren.test/download", false},
      {"empty host with a path", "https:///get", true, "https://wren.test/download", false},
      {"only the scheme", "https://", true, "https://wren.test/download", false},
      {"user and port, no host", "https://u@:443/get", true, "https://wren.test/download", false},
      {"escape in the path", "https://wren.test/get/linux%20x", true, "https://wren.test/get/linux%20x", false},
      {"no opener", "https://wren.test/get/linux", false, "https://wren.test/get/linux", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.managed = true;
    rig.openerWorks = c.openerWorks;
    rig.opened.clear();
    // A new updater per case, so neither the six-hour limit nor a link kept from the previous case
    // affects this one.
    updater = std::make_unique<DirectUpdater>(rig.deps());
    virtualClock.run(updater->updateFromGate(query, c.link));
    // The release was found, but a package install never downloads it.
    EXPECT_TRUE(updater->available());
    EXPECT_FALSE(updater->installing());
    // Comparing the whole list also proves that one address was opened once, with no second try at
    // the download page when the opener fails.
    EXPECT_EQ(rig.opened, std::vector<std::string>{c.opened});
    EXPECT_EQ(updater->unopenedLink(), c.unopened ? std::optional<std::string>(c.opened) : std::nullopt);
  }
  // An opening that works later clears the link shown to copy.
  rig.openerWorks = true;
  bool opened = false;
  // The wrapper hands the result out through a reference. Both references are parameters, so they
  // live in the coroutine's own frame and not in the temporary lambda.
  virtualClock.run([](DirectUpdater& u, bool& out) -> asio::awaitable<void> { out = co_await u.openDownload(); }(*updater, opened));
  EXPECT_TRUE(opened);
  EXPECT_FALSE(updater->unopenedLink());
}

TEST_F(CheckFixture, SameBuildOnlyRefreshesNewerBuildClearsFailureAndShowsAgain) {
  check();
  ASSERT_TRUE(updater->showPage());
  // Acts as the user closing the page. The same build 5000 with another version text must then
  // update the record without bringing the page back.
  updater->setShowPage(false);
  answer->version = "5.0.0-b";
  // Seven hours is past the six-hour limit, so each of the two later checks really asks.
  virtualClock.advance(std::chrono::hours(7));
  check();
  EXPECT_FALSE(updater->showPage());
  EXPECT_EQ(updater->available()->version, "5.0.0-b");
  answer->build = 5001;
  virtualClock.advance(std::chrono::hours(7));
  check();
  EXPECT_TRUE(updater->showPage());
  EXPECT_EQ(updater->available()->build, 5001);
  EXPECT_EQ(rig.logs.back(), "info: build 5001 is available (this is 4000)");
}

TEST_F(CheckFixture, RefusedReleaseLeavesNoTrace) {
  answer->teamId = "79a550bd3f";
  check();
  EXPECT_FALSE(updater->available());
  EXPECT_FALSE(updater->showPage());
  // A refused record is dropped silently: not even a log line tells of it, unlike a refused file
  // during an install.
  EXPECT_TRUE(rig.logs.empty());
}

TEST_F(CheckFixture, GateWithNothingPublishedAndServiceDownOpensTheDownloadPage) {
  failing = true;
  check();
  // managed is false here, so the page opens because there is nothing to install, not because a
  // package manager owns the app. The failed check asked once and the gate asks again, which makes
  // two.
  virtualClock.run(updater->updateFromGate(query));
  EXPECT_EQ(asked, 2);  // the gate always asks
  EXPECT_EQ(rig.opened, std::vector<std::string>{"https://wren.test/download"});
}

TEST_F(CheckFixture, ConnectingPhaseOnlyOutsideAnInstall) {
  updater->beginConnecting();
  ASSERT_TRUE(updater->phase());
  EXPECT_EQ(updater->phase()->kind, Kind::connecting);
  updater->connectingEnded();
  EXPECT_FALSE(updater->phase());
  // A second end without a phase to clear must do no harm, so callers need not keep track of
  // whether connecting was shown.
  updater->connectingEnded();
  EXPECT_FALSE(updater->phase());
}

// The retry with the VPN on: a fetch that fails until the tunnel is on.
struct RetryFixture : CheckFixture {
  bool tunnelOn = false, busy = false, signedIn = true;
  int connects = 0, fetches = 0;
  // Empty means that the tunnel never comes up, however long the updater waits.
  std::optional<Clock::Duration> tunnelUpAfter;
  Clock::MonoTime connectedAt{};
  // The base class has already built an updater without this fetch, so it is built again once the
  // fetch is set. The check then gives it a release, which an install needs.
  RetryFixture() {
    rig.fetch = [this](std::string, fsys::path, std::uint64_t, std::chrono::duration<double>,
                       std::chrono::duration<double>,
                       std::function<void(std::uint64_t, std::optional<std::uint64_t>)>) -> asio::awaitable<fsys::path> {
      ++fetches;
      throw DirectUpdater::DownloadFailure("cannot connect");
      // Not reached, but it makes the lambda a coroutine. Without it the exception would leave at
      // the call itself and not when the result is awaited.
      co_return fsys::path();
    };
    updater = std::make_unique<DirectUpdater>(rig.deps());
    check();
  }
  // In order: is the tunnel on, is it busy, is the user signed in, and connect. Connecting returns
  // at once and just notes the time, and the first hook reports the tunnel as on when the delay
  // has passed. The test on connects keeps the initial connectedAt from being taken for a real
  // start.
  DirectUpdater::RetryHooks hooks() {
    return {[this] {
              return tunnelOn || (connects > 0 && tunnelUpAfter && virtualClock.monoNow() - connectedAt >= *tunnelUpAfter);
            },
            [this] { return busy; }, [this] { return signedIn; },
            [this]() -> asio::awaitable<void> {
              ++connects;
              connectedAt = virtualClock.monoNow();
              co_return;
            }};
  }
};

TEST_F(RetryFixture, TunnelThatComesUpInTimeGetsOneMoreInstall) {
  tunnelUpAfter = std::chrono::seconds(3);
  auto start = virtualClock.monoNow();
  virtualClock.run(updater->installWithRetry(hooks()));
  // The second fetch fails too, yet there is no second connect: one call reconnects at most once.
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(fetches, 2);
  // Once the tunnel is on the looks go on without waiting.
  EXPECT_EQ(virtualClock.monoNow() - start, std::chrono::seconds(3));
  EXPECT_EQ(updater->failure(), std::string(DirectUpdater::downloadFailedText));
  EXPECT_FALSE(updater->phase());
}

TEST_F(RetryFixture, TunnelThatStaysDownLooksFortyTimesHalfASecondApart) {
  auto start = virtualClock.monoNow();
  virtualClock.run(updater->installWithRetry(hooks()));
  EXPECT_EQ(connects, 1);
  // No second fetch, because the tunnel never came up. 40 looks at 0.5 seconds make the 20 seconds
  // below, and the failure stays retryable so the user can try again.
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(virtualClock.monoNow() - start, std::chrono::seconds(20));
  EXPECT_TRUE(updater->retryable());
  EXPECT_FALSE(updater->phase());
}

TEST_F(RetryFixture, NoReconnectWhenOnBusyOrSignedOut) {
  // One reason per round: tunnel on, then busy, then signed out. Each round still fetches once,
  // since the download failure of the round before leaves the update retryable.
  for (int c = 0; c < 3; ++c) {
    tunnelOn = c == 0;
    busy = c == 1;
    signedIn = c != 2;
    virtualClock.run(updater->installWithRetry(hooks()));
  }
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(fetches, 3);
}

// --- the install against the simulator ------------------------------------------------------------

struct InstallFixture : ::testing::Test {
  ServiceSimulator sim;
  asio::io_context io;
  SystemClock clock;
  Rig rig{clock, io};
  std::vector<DirectUpdater::Phase> phases;
  std::unique_ptr<DirectUpdater> updater;

  InstallFixture() {
    // The release keeps its public host name, so it passes the prefix rule, while the connection
    // goes to the simulator. This and the limits must be set before make, because deps reads them
    // there.
    rig.fetch = sessionFetch({{"dl.wren.test", sim.address()}});
    rig.timing.idleLimit = std::chrono::seconds(5);
    rig.timing.totalLimit = std::chrono::seconds(20);
    make();
  }
  void make() {
    updater = std::make_unique<DirectUpdater>(rig.deps());
    updater->onChange([this] {
      // Skips calls without a phase and repeats of the last one, so phases is a list of changes
      // and a test can rely on the last two entries.
      if (updater->phase() && (phases.empty() || !(phases.back() == *updater->phase()))) phases.push_back(*updater->phase());
    });
  }

  // Gets the record over real HTTPS and through the app's own status reader, so the tests also
  // cover the way from the service's JSON to a DirectRelease.
  asio::awaitable<std::optional<DirectRelease>> fromService() {
    http::SessionConfig config;
    config.resolve = sim.resolveMap();
    http::UrlSession session(config);
    http::Request request;
    request.url = ServiceSimulator::url("/v1/status?platform=linux-direct");
    auto reply = co_await session.data(request);
    std::optional<DirectRelease> out;
    json::parse(asString(reply.body), [&](const json::Value& v) { out = ApiClient::DirectStatus::read(v).direct; });
    co_return out;
  }

  nlohmann::json release(nlohmann::json command) {
    // A test may pass {}, which becomes a JSON null. Indexing a null by name turns it into an
    // object, so that call works too and publishes the simulator's default release.
    command["cmd"] = "release";
    return sim.command(command);
  }

  void checkAndInstall() {
    test::runFor(io, updater->check([this] { return fromService(); }), std::chrono::seconds(20));
    // A failed assertion here leaves this helper, not the test that called it, so the lines after
    // the call still run.
    ASSERT_TRUE(updater->available());
    test::runFor(io, updater->install(), std::chrono::seconds(60));
  }

  // Nothing of the download is left: no download file, no staging folder.
  void expectNothingLeft() {
    EXPECT_TRUE(entries(rig.root.path() / "downloads").empty());
    // A staging folder would sit beside the app, so one extra entry here means it was left behind.
    EXPECT_EQ(entries(rig.apps), std::vector<fsys::path>{rig.installed});
    EXPECT_EQ(readAll(rig.installed), "old app");
    EXPECT_TRUE(rig.relaunched.empty());
    EXPECT_EQ(rig.terminated, 0);
    EXPECT_FALSE(updater->installing());
    EXPECT_FALSE(updater->phase());
  }
};

TEST_F(InstallFixture, NewerBuildIsDownloadedCheckedReplacedAndRelaunched) {
  // 3 << 20 is 3 MiB, enough for the download to report progress before it ends. The reply carries
  // the digest that the installed file is compared with below.
  auto made = release({{"build", 5000}, {"size", 3 << 20}});
  checkAndInstall();
  EXPECT_FALSE(updater->failure()) << (rig.logs.empty() ? "" : rig.logs.back());
  // The new file is in place, whole and runnable; the staging folder and the download are gone.
  EXPECT_EQ(entries(rig.apps), std::vector<fsys::path>{rig.installed});
  EXPECT_EQ(hex::encode(digest::sha256(asBytes(readAll(rig.installed)))), made["sha256"].get<std::string>());
  EXPECT_TRUE((fsys::status(rig.installed).permissions() & fsys::perms::owner_exec) != fsys::perms::none);
  EXPECT_TRUE(entries(rig.root.path() / "downloads").empty());
  EXPECT_EQ(rig.relaunched, std::vector<fsys::path>{rig.installed});
  EXPECT_EQ(rig.terminated, 1);
  // Phases: downloading (with fractions up to 1), checking, installing.
  ASSERT_GE(phases.size(), 3u);
  // The first phase has no fraction, since it is announced before any progress is known.
  EXPECT_EQ(phases.front(), (DirectUpdater::Phase{Kind::downloading, std::nullopt}));
  bool sawFraction = false;
  for (const auto& p : phases) sawFraction |= p.kind == Kind::downloading && p.fraction && *p.fraction > 0;
  EXPECT_TRUE(sawFraction);
  EXPECT_EQ(phases[phases.size() - 2].kind, Kind::checking);
  EXPECT_EQ(phases.back().kind, Kind::installing);
}

TEST_F(InstallFixture, SourceThatFailsMovesToTheNext) {
  // The first source fails as a download and the second by its digest, and both lead on to the
  // next source. A digest mismatch ends the install only when no source is left, as the tampered
  // case in the next test shows. One hit each proves that a failed source is not asked again.
  release({{"sources", {"missing", "tampered", "good"}}});
  checkAndInstall();
  EXPECT_FALSE(updater->failure()) << (rig.logs.empty() ? "" : rig.logs.back());
  EXPECT_EQ(rig.terminated, 1);
  EXPECT_TRUE(entries(rig.root.path() / "downloads").empty());
  EXPECT_EQ(sim.hits("/linux/wren-5.0.0.AppImage"), 1);
  EXPECT_EQ(sim.hits("/linux/wren-5.0.0-m1.AppImage"), 1);
}

TEST_F(InstallFixture, RefusedFilesLeaveNothingBehind) {
  struct Case {
    const char* name;
    nlohmann::json command;
    std::uint64_t maxSize;
    std::string_view text;
    bool retryable;
    const char* log;
  };
  // Failures fall into two groups. A download that did not complete can be retried, while a file
  // that arrived and was refused cannot. In the size case the limit is 512 << 10, or 524288 bytes,
  // and the file has 1 << 20, or 1048576.
  const Case cases[] = {
      {"tampered file", {{"sources", {"tampered"}}}, 512u << 20, DirectUpdater::installFailedText, false,
       "error: update failed: SHA-256 differs from the API"},
      {"wrong signature", {{"file", "signature"}}, 512u << 20, DirectUpdater::installFailedText, false,
       "error: update failed: signature check failed (1)"},
      {"other app", {{"file", "identifier"}}, 512u << 20, DirectUpdater::installFailedText, false,
       "error: update failed: signature check failed (3)"},
      {"wrong build", {{"file", "build"}}, 512u << 20, DirectUpdater::installFailedText, false,
       "error: update failed: the new copy is not newer"},
      {"unsigned", {{"file", "unsigned"}}, 512u << 20, DirectUpdater::installFailedText, false,
       "error: update failed: no app file in the download"},
      {"over the size limit", {{"size", 1 << 20}}, 512u << 10, DirectUpdater::downloadFailedText, true,
       "error: update download failed: larger than 524288 bytes"},
      {"missing", {{"sources", {"missing"}}}, 512u << 20, DirectUpdater::downloadFailedText, true,
       "error: update download failed: http status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.timing.maxSize = c.maxSize;
    rig.logs.clear();
    phases.clear();
    // Needed after the change of maxSize, and it also drops the failure and the six-hour limit of
    // the case before.
    make();
    release(c.command);
    checkAndInstall();
    EXPECT_EQ(updater->failure(), std::string(c.text));
    EXPECT_EQ(updater->retryable(), c.retryable);
    ASSERT_FALSE(rig.logs.empty());
    EXPECT_EQ(rig.logs.back(), c.log);
    expectNothingLeft();
  }
}

TEST_F(InstallFixture, AfterAFailedCheckTheButtonOpensTheWebPageNeverTheFile) {
  release({{"file", "signature"}});
  checkAndInstall();
  ASSERT_FALSE(updater->retryable());
  // A refused file blocks another download of the same release: this call opens the page, where
  // after a failed download it would fetch again.
  test::runFor(io, updater->install());
  EXPECT_EQ(rig.opened, std::vector<std::string>{"https://wren.test/download"});
  expectNothingLeft();
}

TEST_F(InstallFixture, ReplacementRefusedKeepsTheOldAppAndRemovesTheStaging) {
  release({});
  // The file system refuses the rename (a folder where the app file should be; permissions would
  // not stop a test that runs as root).
  fsys::remove(rig.installed);
  fsys::create_directory(rig.installed);
  // Lets the test see that the folder was neither emptied nor swapped. A file cannot be renamed
  // over a folder, so the install fails at its last step, after download and checks have passed.
  std::ofstream(rig.installed / "keep") << "old app";
  checkAndInstall();
  EXPECT_EQ(updater->failure(), std::string(DirectUpdater::installFailedText));
  // Compares just the start, because the rest is the system's own error text.
  EXPECT_EQ(rig.logs.back().rfind("error: update failed: replace failed: ", 0), 0u) << rig.logs.back();
  EXPECT_EQ(entries(rig.apps), std::vector<fsys::path>{rig.installed});
  EXPECT_EQ(readAll(rig.installed / "keep"), "old app");
  EXPECT_TRUE(entries(rig.root.path() / "downloads").empty());
  EXPECT_EQ(rig.terminated, 0);
  EXPECT_FALSE(updater->installing());
}

TEST_F(InstallFixture, StagingFolderIsPrivateWhateverTheUmask) {
  release({});
  std::optional<fsys::perms> staging;
  // Takes the place of the recording callback. The staging folder exists only for a while, so its
  // permissions are read during the installing phase, and staging stays empty if it was not seen.
  updater->onChange([this, &staging] {
    if (!updater->phase() || updater->phase()->kind != Kind::installing) return;
    for (const auto& e : entries(rig.apps)) {
      if (e.filename().string().starts_with(".wren-update-")) staging = fsys::symlink_status(e).permissions();
    }
  });
  // With a mask of 0 the system removes no permission bits, so the folder is private only if the
  // updater asks for that itself. The mask belongs to the whole process, so it is put back right
  // after the install.
  const mode_t before = ::umask(0);
  checkAndInstall();
  ::umask(before);
  EXPECT_FALSE(updater->failure()) << (rig.logs.empty() ? "" : rig.logs.back());
  ASSERT_TRUE(staging) << "the staging folder was there while installing";
  EXPECT_EQ(*staging, fsys::perms::owner_all);
  EXPECT_EQ(entries(rig.apps), std::vector<fsys::path>{rig.installed});
  // This is mode 0755, so the installed file must not simply take over the private mode of the
  // staging folder.
  EXPECT_EQ(fsys::status(rig.installed).permissions(),
            fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec | fsys::perms::others_read |
                fsys::perms::others_exec);
}

TEST_F(InstallFixture, AnUpdaterDestroyedWhileItsFileIsCheckedLeavesTheJobSafe) {
  release({{"size", 1 << 20}});
  test::runFor(io, updater->check([this] { return fromService(); }), std::chrono::seconds(20));
  ASSERT_TRUE(updater->available());
  // Both threads of the pool held: the digest, and then the check of the staged file, wait behind them.
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> held{0};
  for (int i = 0; i < 2; ++i) {
    // Posted before the install starts, so these jobs take both threads first. Each holds its own
    // copy of the future, and held tells when it is really blocking.
    asio::post(rig.pool.executor(), [released, &held] {
      ++held;
      released.wait();
    });
  }
  bool ended = false;
  asio::co_spawn(io, updater->install(), [&ended](std::exception_ptr) { ended = true; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // inFlight does not count the two jobs posted straight to the executor, so 1 means the updater's
  // own job is queued behind them. The context may stop when it runs out of work, hence the
  // restart before each short run.
  while (!(held == 2 && rig.pool.inFlight() == 1) && std::chrono::steady_clock::now() < until) {
    io.restart();
    io.run_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(rig.pool.inFlight(), 1u) << "the digest waits on the pool";
  // The user quits: the page lets go of the updater, which goes while its install waits on the pool.
  updater->onChange({});
  // The callback had to be cleared first, since it reads this pointer, which is null from here on.
  updater.reset();
  // Frees both threads, so the digest and the later steps run after the updater is gone.
  go.set_value();
  while (!ended && std::chrono::steady_clock::now() < until) {
    io.restart();
    io.run_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ended);
  // It ran to its end on its own state: the new file is in place.
  EXPECT_EQ(rig.terminated, 1);
}

TEST_F(InstallFixture, PackageManagedAppOnlyOpensTheDownloadPage) {
  release({});
  rig.managed = true;
  // The check still finds the release. Only the install differs, and the zero hits below prove
  // that the file was not even requested.
  checkAndInstall();
  EXPECT_EQ(rig.opened, std::vector<std::string>{"https://wren.test/download"});
  EXPECT_EQ(sim.hits("/linux/wren-5.0.0.AppImage"), 0);
  expectNothingLeft();
}

// --- the signed app file --------------------------------------------------------------------------

TEST(SignedAppFile, SealedFileVerifiesAndEachFlippedPartIsRefused) {
  test::TempDir dir;
  const Bytes seed(32, 7);
  const auto key = Ed25519::publicKeyOf(seed);
  const auto program = toBytes("#!/bin/sh\nexit 0\n");
  // The sealed file is the program, then the manifest, then a tail of fixed size that starts with
  // the signature and ends with the length and the magic. The offsets below rest on this layout.
  const auto sealed = SignedAppFile::seal(program, "test.app", 42, seed);
  auto write = [&](const Bytes& b) {
    auto p = dir.path() / "app";
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
    return p;
  };
  auto ok = SignedAppFile::verify(write(sealed), key);
  ASSERT_EQ(ok.check, SignedAppFile::Check::ok);
  EXPECT_EQ(ok.manifest->build, 42);
  // Reads the manifest without a key, so its result says nothing about whether the signature
  // holds.
  EXPECT_EQ(SignedAppFile::readManifest(write(sealed))->identifier, "test.app");

  const std::size_t manifestStart = program.size();
  const std::size_t signatureStart = sealed.size() - SignedAppFile::tailSize;
  struct Case {
    const char* name;
    std::size_t at;
    SignedAppFile::Check want;
  };
  // Each case shows which check answers first. A changed program leaves the signed manifest
  // intact, so it is reported as programDiffers and not as a bad signature. A damaged length or
  // magic means no manifest can be found at all.
  const Case cases[] = {
      {"program", 3, SignedAppFile::Check::programDiffers},
      {"manifest digest", signatureStart - 3, SignedAppFile::Check::noManifest},  // no longer hex
      {"signature", signatureStart + 10, SignedAppFile::Check::badSignature},
      {"length", sealed.size() - 9, SignedAppFile::Check::noManifest},
      {"magic", sealed.size() - 1, SignedAppFile::Check::noManifest},
  };
  for (const auto& c : cases) {
    auto bad = sealed;
    // Flipping this bit turns the digits 0 to 9 into p to y and the letters a to f into
    // punctuation, so a hex digit can never stay one.
    bad[c.at] ^= 0x40;
    EXPECT_EQ(SignedAppFile::verify(write(bad), key).check, c.want) << c.name;
  }
  // A digit of the build changed keeps a parseable manifest whose signature no longer holds.
  auto rebuilt = sealed;
  auto text = asString(ByteView(sealed.data() + manifestStart, signatureStart - manifestStart));
  // "build " has six characters, so this overwrites the 4 and the manifest now says build 92.
  rebuilt[manifestStart + text.find("build 42") + 6] = '9';
  EXPECT_EQ(SignedAppFile::verify(write(rebuilt), key).check, SignedAppFile::Check::badSignature);
  EXPECT_EQ(SignedAppFile::verify(write(sealed), Ed25519::publicKeyOf(Bytes(32, 8))).check,
            SignedAppFile::Check::badSignature);
  EXPECT_EQ(SignedAppFile::verify(write(program), key).check, SignedAppFile::Check::noManifest);
}

TEST(SignedAppFile, DeploymentSignerIsTheKeyFingerprint) {
  const auto& d = Deployment::compiled();
  // The deployment holds the signer and the key as separate values, so a change of the key needs
  // the matching signer as well.
  EXPECT_EQ(SignedAppFile::fingerprint(*base64::decode(d.updateSigningKey)), d.releaseSigner);
}

}  // namespace
}  // namespace directUpdaterTest
}  // namespace wren
