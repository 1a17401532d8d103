// The platform-account coordinator over a fake provider: the request it builds and what each answer
// leads to.
#include "app/signin/PlatformAccountSignIn.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "platform/async/VirtualClock.h"

namespace wren {
namespace platformAccountSignInTest {
namespace {

// Checks PlatformAccountCoordinator by holding back the provider's answers and giving them at
// chosen moments. start() takes a nonce from the host, sends a request and leaves it in flight;
// the fake keeps the callback, and calling it later plays the answer. The clock then runs so that
// the host's coroutine can finish, and the shared log shows what reached the host. This lets a
// test drop the host, replace the request or destroy the coordinator between question and answer.
class FakeProvider final : public PlatformAccountProvider {
 public:
  void perform(PlatformAuthorizationRequest request, std::function<void(Result)> done) override {
    requests.push_back(request);
    pending.push_back(std::move(done));
  }
  std::vector<PlatformAuthorizationRequest> requests;
  std::vector<std::function<void(Result)>> pending;
};

// What the host heard; it outlives the host, so a test can look after the host is gone.
struct HostLog {
  int begun = 0;
  int raised = 0;
  std::vector<PlatformAuthorization> signedIn;
  std::vector<std::pair<std::string, std::string>> notices;
};

class FakeHost final : public PlatformAccountHost {
 public:
  explicit FakeHost(std::shared_ptr<HostLog> log) : log(std::move(log)) {}
  // The counter makes each nonce differ, so a test can tell which start() a request came from.
  std::string beginPlatformSignIn() override { return "nonce-hash-" + std::to_string(++log->begun); }
  boost::asio::awaitable<void> signIn(PlatformAuthorization a) override {
    log->signedIn.push_back(a);
    co_return;
  }
  void showError(std::string title, std::string message) override { log->notices.emplace_back(title, message); }
  void raiseWindow() override { ++log->raised; }
  std::shared_ptr<HostLog> log;
};

// Only an authorisation with a living host leads to a sign-in. Error 1001, the user's cancel,
// stays silent, while 1004 shows its message; with the host gone, neither a token nor an error has
// anywhere to go.
TEST(PlatformAccountCoordinator, AnswersAndWhatTheyLeadTo) {
  struct Case {
    const char* name;
    PlatformAccountProvider::Result result;
    bool hostGone;
    std::size_t signIns;
    std::optional<std::string> notice;
  } cases[] = {
      {"authorized", PlatformAuthorization{"token", "code"}, false, 1, std::nullopt},
      {"cancelled by the user", PlatformAuthorizationError{1001, "cancelled"}, false, 0, std::nullopt},
      {"failed", PlatformAuthorizationError{1004, "The request failed."}, false, 0, "The request failed."},
      {"authorized, model gone", PlatformAuthorization{"token", {}}, true, 0, std::nullopt},
      {"failed, model gone", PlatformAuthorizationError{1004, "x"}, true, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context ctx;
    VirtualClock clock{ctx};
    FakeProvider provider;
    auto kept = std::make_shared<HostLog>();
    auto host = std::make_shared<FakeHost>(kept);
    PlatformAccountCoordinator coordinator(ctx.get_executor(), provider);
    coordinator.start(host);
    ASSERT_EQ(provider.requests.size(), 1u);
    EXPECT_EQ(provider.requests[0].scopes, std::vector<std::string>{"email"});
    EXPECT_EQ(provider.requests[0].nonce, "nonce-hash-1");
    // The window is raised when the request goes out, before any answer.
    EXPECT_EQ(kept->raised, 1);
    EXPECT_TRUE(coordinator.inFlight());
    // This drops the test's only reference. The coordinator must not keep the host alive while it
    // waits, or the answer would still be logged.
    if (c.hostGone) host.reset();
    provider.pending[0](c.result);
    clock.runUntilIdle();
    EXPECT_FALSE(coordinator.inFlight());
    EXPECT_EQ(kept->signedIn.size(), c.signIns);
    if (c.notice) {
      ASSERT_EQ(kept->notices.size(), 1u);
      EXPECT_EQ(kept->notices[0], (std::pair<std::string, std::string>{"Couldn't sign in", *c.notice}));
    } else {
      EXPECT_TRUE(kept->notices.empty());
    }
    clock.run(coordinator.stop());
  }
}

// The provider keeps both callbacks, so each can be called when it is no longer wanted: the first
// after a newer start, the second after the coordinator is gone.
TEST(PlatformAccountCoordinator, ASecondStartReplacesTheFirstAndAnswersAfterDestructionAreDropped) {
  boost::asio::io_context ctx;
  VirtualClock clock{ctx};
  FakeProvider provider;
  auto log = std::make_shared<HostLog>();
  auto host = std::make_shared<FakeHost>(log);
  {
    PlatformAccountCoordinator coordinator(ctx.get_executor(), provider);
    coordinator.start(host);
    coordinator.start(host);
    EXPECT_EQ(provider.requests[1].nonce, "nonce-hash-2");
    // An answer must be matched to its own request. If any answer cleared the flight, this old
    // error would end the second request too.
    provider.pending[0](PlatformAuthorizationError{1004, "old"});
    EXPECT_TRUE(coordinator.inFlight()) << "the answer to the replaced request leaves the current one waiting";
    clock.run(coordinator.stop());
  }
  // The callback outlives its coordinator and must do nothing when called. The clock runs
  // afterwards so that any work it had queued would show in the log.
  provider.pending[1](PlatformAuthorization{"t", {}});
  clock.runUntilIdle();
  EXPECT_TRUE(log->signedIn.empty());
}

}  // namespace
}  // namespace platformAccountSignInTest
}  // namespace wren
