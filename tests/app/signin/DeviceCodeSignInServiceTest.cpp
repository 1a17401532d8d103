// The browser sign-in end to end against the loopback service simulator, in real time on a clock
// that runs ten times fast (so the service's five-second interval takes half a second): the page
// opened, approval from a signed-in device, the redemption committed and the window raised; the
// service's refusals ending with their texts; cancel; and no session kept by a cancelled sign-in.
#include "app/signin/ApiLinkService.h"
#include "app/signin/DeviceCodeSignIn.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/url/parse.hpp>

#include "app/signin/SignInFakes.h"
#include "core/keys/RequestProof.h"
#include "core/records/LinkStarted.h"
#include "platform/deploy/Deployment.h"
#include "support/ServiceSimulator.h"
#include "support/core/LiveApiClient.h"

namespace wren {
namespace deviceCodeSignInServiceTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Key = Keychain::Key;

constexpr double kScale = 10;

// Real time, `kScale` times fast: every wait takes a tenth, and the readings move ten times as fast.
class FastClock final : public Clock {
 public:
  // Both readings are taken once as a common origin, so the fast clock starts at the real time and
  // drifts ahead from there.
  explicit FastClock(Clock& real) : real_(real), wall0_(real.wallNow()), mono0_(real.monoNow()) {}
  WallTime wallNow() const override {
    // Wall time is derived from the monotonic clock, so a change of the system time during a test
    // does not disturb it. One real second after construction reads as ten seconds later.
    return wall0_ + std::chrono::duration_cast<WallTime::duration>((real_.monoNow() - mono0_) * kScale);
  }
  MonoTime monoNow() const override {
    return mono0_ + std::chrono::duration_cast<Duration>((real_.monoNow() - mono0_) * kScale);
  }
  asio::awaitable<void> sleep(Duration d) override {
    // The wait shrinks by the same factor as the readings grow: a 5 s sleep takes 0.5 s for real,
    // and monoNow still moves by about 5 s across it.
    auto waiting = real_.sleep(std::chrono::duration_cast<Duration>(d / kScale));
    co_await std::move(waiting);
  }

 private:
  Clock& real_;
  WallTime wall0_;
  MonoTime mono0_;
};

// The client's link operations, with the time of each poll.
class TimedLinks final : public LinkService {
 public:
  TimedLinks(LinkService& inner, Clock& clock) : inner_(inner), clock_(clock) {}
  asio::awaitable<LinkStarted> linkStart(std::string label) override {
    auto c = inner_.linkStart(std::move(label));
    co_return co_await std::move(c);
  }
  asio::awaitable<std::string> linkPoll(std::string code) override {
    // Noted before the request goes out, so the gap between two entries runs from send to send and
    // includes the reply time of the first.
    polls.push_back(clock_.monoNow());
    auto c = inner_.linkPoll(std::move(code));
    co_return co_await std::move(c);
  }
  asio::awaitable<Account> linkRedeem(std::string code) override {
    // Counted before the call is awaited, so a test can see that a redemption has begun while its
    // reply is still outstanding.
    ++redeems;
    auto c = inner_.linkRedeem(std::move(code));
    co_return co_await std::move(c);
  }
  asio::awaitable<void> linkCancel(std::string code) override {
    auto c = inner_.linkCancel(std::move(code));
    co_await std::move(c);
  }
  asio::awaitable<void> discardSession() override {
    ++discards;
    auto c = inner_.discardSession();
    co_await std::move(c);
  }
  std::vector<Clock::MonoTime> polls;
  int redeems = 0;
  int discards = 0;

 private:
  LinkService& inner_;
  Clock& clock_;
};

test::ServiceSimulator::Options atDeploymentAddress() {
  test::ServiceSimulator::Options o;
  // The simulator listens where the compiled deployment resolves the API host, so the client under
  // test reaches it with its ordinary settings. The lookup must find an entry, as its result is
  // dereferenced unchecked.
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  return o;
}

// Checks the condition before each 10 ms pause and gives up after 3000 of them, about 30 s on the
// given clock. It returns normally in both cases, so the caller must check the condition again
// afterwards.
asio::awaitable<void> waitUntil(Clock& clock, std::function<bool()> done) {
  for (int i = 0; i < 3000 && !done(); ++i) {
    auto pause = clock.sleep(10ms);
    co_await std::move(pause);
  }
}

asio::awaitable<void> pauseFor(Clock& clock, Clock::Duration d) {
  auto pause = clock.sleep(d);
  co_await std::move(pause);
}

// One simulator serves the whole suite and is reset for each test. Two clients talk to it:
// approver is already signed in, and device runs the flow being tested.
class DeviceCodeSignInService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim = new test::ServiceSimulator(atDeploymentAddress()); }
  static void TearDownTestSuite() {
    delete sim;
    sim = nullptr;
  }

  DeviceCodeSignInService() {
    sim->reset();
    // The approving device: an account's first, signed in through the control socket.
    auto first = sim->command({{"cmd", "session"}, {"email", "user@wren.test"},
                               {"proofKey", RequestProof::publicKey(approver.keychain)}});
    approver.keychain.set(std::optional<std::string>(first.at("access_token").get<std::string>()), Key::accessToken);
    approver.keychain.set(std::optional<std::string>(first.at("refresh_token").get<std::string>()), Key::refreshToken);
    // The limit of 3 leaves room for the new device beside the approving one.
    sim->command({{"cmd", "account"}, {"account", first.at("account").get<std::string>()}, {"deviceLimit", 3}});
  }
  // The flow is stopped while the device's context can still run it and the objects it refers to
  // are alive.
  ~DeviceCodeSignInService() override { device.run(flow.stop()); }

  void start() { device.run(flow.start()); }
  void waitForEnd() {
    // The waiting itself uses the device's own clock, not the fast one, so the 30 s bound in
    // waitUntil is not shortened by the scale.
    device.run(waitUntil(device.clock, [&] { return !flow.polling(); }), 40s);
  }
  // Takes the code from the first page opened, as a browser would. It throws if no page was opened
  // and returns an empty string if the address has no code parameter; a test that starts several
  // sign-ins must clear the opener between them.
  std::string userCode() const {
    auto u = boost::urls::parse_absolute_uri(opener.opened.at(0));
    auto it = u->params().find("code");
    return it == u->params().end() ? std::string() : std::string((*it).value);
  }
  void decide(bool approve) { approver.run(approver.client->tvDecide(userCode(), approve)); }
  // Seconds on the fast clock between poll i and the next, so they compare directly with the
  // service's interval. Poll i + 1 must exist, or at() throws.
  double gap(std::size_t i) const { return std::chrono::duration<double>(links.polls.at(i + 1) - links.polls.at(i)).count(); }
  bool sessionStored() { return device.keychain.string(Key::accessToken).has_value(); }

  static test::ServiceSimulator* sim;
  test::LiveApiClient approver;
  test::LiveApiClient device;
  // The order of these members matters: the clock wraps the device's, links wraps api, and flow
  // refers to them all, so it is built last and destroyed first.
  FastClock clock{device.clock};
  test::FakeSignInHost host;
  test::FakeOpener opener;
  ApiLinkService api{*device.client};
  TimedLinks links{api, clock};
  DeviceCodeSignIn flow{{device.ctx.get_executor(), clock, host, links, opener,
                         [] { return std::string("Test computer"); },
                         [](std::string) -> asio::awaitable<bool> { co_return true; }}};
};

test::ServiceSimulator* DeviceCodeSignInService::sim = nullptr;

TEST_F(DeviceCodeSignInService, ApprovedInTheBrowserSignsInAndRaisesTheWindow) {
  start();
  ASSERT_EQ(opener.opened.size(), 1u) << "the page was handed to the system";
  EXPECT_TRUE(opener.opened[0].starts_with("https://")) << opener.opened[0];
  ASSERT_TRUE(flow.pending());
  EXPECT_EQ(flow.pending()->interval, 5);
  EXPECT_FALSE(userCode().empty());
  decide(true);
  waitForEnd();
  ASSERT_EQ(host.commits.size(), 1u);
  EXPECT_EQ(host.commits[0].second, "browser");
  EXPECT_EQ(host.commits[0].first.email, std::optional<std::string>("user@wren.test"));
  EXPECT_EQ(host.raised, 1);
  EXPECT_FALSE(flow.error());
  EXPECT_TRUE(sessionStored());
  EXPECT_EQ(links.discards, 0);
}

TEST_F(DeviceCodeSignInService, SlowDownAddsTwoSeconds) {
  // Scripted for one poll only; later polls reach the simulator's own answer, so the approval
  // below can take effect.
  sim->script({.path = "/v1/sessions/tv/poll", .status = 400,
               .body = R"({"error":"slow_down","message":"Poll less often."})", .method = "POST", .times = 1});
  start();
  // The first poll is answered "slow_down"; the next comes 7 seconds later; approval ends the wait.
  device.run(waitUntil(device.clock, [&] { return links.polls.size() >= 2; }), 40s);
  decide(true);
  waitForEnd();
  ASSERT_GE(links.polls.size(), 2u);
  // The interval of 5 s plus 2 s gives 7 s; 6.9 leaves a little for timer rounding, and the wide
  // upper bound allows for a slow machine in real time.
  EXPECT_GE(gap(0), 6.9);
  EXPECT_LT(gap(0), 12);
  // The raised delay must hold for later polls too. Writing i + 1 < size keeps the last gap in
  // range.
  for (std::size_t i = 1; i + 1 < links.polls.size(); ++i) EXPECT_GE(gap(i), 6.9) << "the delay stays raised";
  EXPECT_EQ(host.commits.size(), 1u);
}

TEST_F(DeviceCodeSignInService, RefusalsEndWithTheirTexts) {
  struct Case {
    const char* name;
    std::string error;  // a scripted poll answer; empty: denied in the browser
    const char* text;
  } cases[] = {
      {"denied", "", "Sign-in was declined in the browser."},
      {"expired", "expired_token", "That sign-in has expired. Please try again."},
      {"used", "already_redeemed", "This sign-in was already used. Please try again."},
  };
  // The cases share one flow and one host, so each also shows that a new sign-in can start after a
  // refused one. The commits are not cleared between cases and must stay empty throughout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim->unscript();
    // userCode reads the first opened page, so an old entry would make the next decision apply to
    // the previous sign-in.
    opener.opened.clear();
    if (!c.error.empty()) {
      sim->script({.path = "/v1/sessions/tv/poll", .status = 400,
                   .body = R"({"error":")" + c.error + R"(","message":"x"})", .method = "POST", .times = 1});
    }
    start();
    ASSERT_TRUE(flow.pending());
    // The scripted cases need no decision, since the poll answer alone ends them.
    if (c.error.empty()) decide(false);
    waitForEnd();
    EXPECT_EQ(flow.error(), std::optional<std::string>(c.text));
    EXPECT_FALSE(flow.pending());
    EXPECT_TRUE(host.commits.empty());
  }
}

TEST_F(DeviceCodeSignInService, CancelTellsTheServiceWithoutWaiting) {
  start();
  ASSERT_TRUE(flow.pending());
  flow.cancel();
  EXPECT_FALSE(flow.pending()) << "cancelled at once";
  // The cancellation is sent in the background, so the test has to run the context until it
  // reaches the simulator.
  device.run(waitUntil(device.clock, [&] { return sim->hits("/v1/sessions/tv/cancel") > 0; }), 40s);
  EXPECT_EQ(sim->hits("/v1/sessions/tv/cancel"), 1);
  // The cancel comes before the first interval of 5 s, half a second of real time, has passed.
  EXPECT_TRUE(links.polls.empty());
  EXPECT_TRUE(host.commits.empty());
}

TEST_F(DeviceCodeSignInService, ACancelDuringTheRedemptionKeepsNoSession) {
  // The service takes its time to redeem; the user cancels meanwhile.
  sim->script({.path = "/v1/sessions/tv/redeem", .status = 200,
               .body = R"({"account":{"account_number":"9999","email":"late@wren.test","device_limit":1},)"
                       R"("access_token":"late-access","refresh_token":"late-refresh","expires_in":3600})",
               .method = "POST", .times = 1, .delay = 1500ms});
  start();
  decide(true);
  // Stops as soon as the redemption is sent, well inside its 1.5 s delay, so the cancel falls
  // between request and reply.
  device.run(waitUntil(device.clock, [&] { return links.redeems > 0; }), 40s);
  ASSERT_EQ(links.redeems, 1);
  flow.cancel();
  // 2.5 s on the device's clock outlasts the 1.5 s delay, so a late reply would have had time to
  // store its tokens before the checks.
  device.run(pauseFor(device.clock, 2500ms), 20s);
  EXPECT_TRUE(host.commits.empty());
  EXPECT_EQ(host.raised, 0);
  EXPECT_FALSE(sessionStored()) << "a cancelled sign-in stores no session";
}

}  // namespace
}  // namespace deviceCodeSignInServiceTest
}  // namespace wren
