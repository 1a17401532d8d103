#include "app/signin/DeviceCodeSignIn.h"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/signin/SignInHost.h"
#include "core/api/ApiError.h"
#include "core/platform/Platform.h"
#include "core/records/Account.h"
#include "core/records/LinkStarted.h"
#include "core/text/TextLookup.h"
#include "platform/async/Cancelled.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/TaskSet.h"

namespace wren {

namespace asio = boost::asio;

struct DeviceCodeSignIn::Core {
  explicit Core(Deps d) : deps(std::move(d)), background(deps.executor) {}

  Deps deps;
  std::optional<BrowserSignIn> pending;
  std::optional<std::string> error;
  std::int64_t generation = 0;
  // Raised by one at each hand-over of a page to the opener: a failure learned later counts only for
  // the latest.
  std::int64_t opening = 0;
  TaskHandle<> task;
  std::function<void()> changed;
  // Starts begun through `begin()` and the cancellations sent to the service; declared last.
  TaskSet background;

  void publish() const {
    if (changed) changed();
  }
};

namespace {

using Core = DeviceCodeSignIn::Core;

bool isAborted(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& s) {
    return s.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

// The page to open: an absolute https address with a host, as the service must send it. The scheme
// is compared as written, so "HTTPS" fails too; an address the desktop would refuse fails as well.
bool usablePage(const std::string& text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return false;
  if (parsed->scheme() != "https" || !parsed->has_authority() || parsed->encoded_host().empty()) return false;
  return Platform::isOpenable(text);
}

std::int64_t clampSeconds(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, DeviceCodeSignIn::maxServerSeconds); }

// Ends the sign-in of generation `gen` with `text` (none: no text). A stale task changes nothing.
void end(const std::weak_ptr<Core>& weak, std::int64_t gen, std::optional<std::string> text) {
  auto core = weak.lock();
  if (!core || core->generation != gen) return;
  core->pending.reset();
  core->error = std::move(text);
  core->publish();
}

// Hands the pending sign-in's page to the opener. An open that fails only afterwards (the opener
// program found no browser) turns the card to the address and code to open by hand, unless another
// open or sign-in came since.
bool openPage(const std::shared_ptr<Core>& core, const std::string& url) {
  const std::int64_t attempt = ++core->opening;
  auto failedLater = [weak = std::weak_ptr<Core>(core), attempt] {
    auto c = weak.lock();
    if (!c || c->opening != attempt || !c->pending || !c->pending->opened) return;
    c->pending->opened = false;
    c->publish();
  };
  return core->deps.opener.openWatched(url, std::move(failedLater));
}

// What a failed service call means for the wait.
enum class Next { keepPolling, slowDown, ended };

Next pollFailed(const std::weak_ptr<Core>& weak, SignInHost& host, std::int64_t gen, const ApiError& e) {
  if (e.code == "slow_down" || e.code == "rate_limited") return Next::slowDown;
  // The service answers a poll before approval with "authorization_pending" (as RFC 8628 does): the
  // user simply has not finished yet, which must never end the sign-in.
  if (e.code == "network" || e.code == "authorization_pending") return Next::keepPolling;
  if (e.code == "access_denied") {
    end(weak, gen, L("Sign-in was declined in the browser."));
  } else if (e.code == "expired_token") {
    end(weak, gen, L("That sign-in has expired. Please try again."));
  } else if (e.code == "already_redeemed") {
    end(weak, gen, L("This sign-in was already used. Please try again."));
  } else {
    // The gate runs whatever the generation: a notice the service asks for is shown regardless.
    bool gated = host.gate(e);
    end(weak, gen, gated ? std::nullopt : std::optional<std::string>(L(e.message)));
  }
  return Next::ended;
}

Next redeemFailed(const std::weak_ptr<Core>& weak, SignInHost& host, std::int64_t gen, const ApiError& e) {
  if (e.code == "authorization_pending" || e.code == "network") return Next::keepPolling;
  bool gated = host.gate(e);
  end(weak, gen, gated ? std::nullopt : std::optional<std::string>(L(e.message)));
  return Next::ended;
}

// The polling task. Holds the flow weakly; `api`, `host` and `clock` outlive it (see Deps).
asio::awaitable<void> waitForApproval(std::weak_ptr<Core> weak, Clock& clock, SignInHost& host, LinkService& api,
                                      BrowserSignIn record, Clock::MonoTime deadline, std::int64_t gen) {
  // Cancellation is checked by hand at each step, so that a stale redemption that completes anyway
  // can still be discarded below.
  co_await asio::this_coro::throw_if_cancelled(false);
  double delay = static_cast<double>(record.interval);
  for (;;) {
    if (co_await cancelled()) co_return;
    try {
      co_await clock.sleep(secondsToDuration(delay));
    } catch (const boost::system::system_error&) {
      // A sleep cut short by the cancellation; the check below ends the task.
    }
    if (co_await cancelled()) co_return;
    if (clock.monoNow() > deadline) {
      end(weak, gen, L("That sign-in has expired. Please try again."));
      co_return;
    }

    std::optional<std::string> status;
    Next next = Next::keepPolling;
    try {
      auto polling = api.linkPoll(record.deviceCode);
      status = co_await std::move(polling);
    } catch (const ApiError& e) {
      next = pollFailed(weak, host, gen, e);
    } catch (const std::exception&) {
      // Not a service answer: try again at the same pace.
    }
    if (next == Next::ended) co_return;
    if (next == Next::slowDown) delay += static_cast<double>(DeviceCodeSignIn::slowDownStep.count());

    if (status == "approved") {
      // Checked right before redeeming: a cancelled or superseded sign-in must not take a session.
      {
        auto core = weak.lock();
        if (!core || core->generation != gen) co_return;
        if (co_await cancelled()) co_return;
      }
      std::optional<Account> account;
      try {
        auto redeeming = api.linkRedeem(record.deviceCode);
        account = co_await std::move(redeeming);
      } catch (const ApiError& e) {
        if (redeemFailed(weak, host, gen, e) == Next::ended) co_return;
      } catch (const std::exception&) {
      }
      if (account) {
        auto core = weak.lock();
        if (!core || core->generation != gen) {
          // Cancelled while the redemption was under way and it completed anyway: nobody asked for
          // this session any more, so it does not stay.
          core.reset();
          auto discarding = api.discardSession();
          co_await std::move(discarding);
          co_return;
        }
        core->pending.reset();
        core->error.reset();
        host.commitSession(*account, "browser");
        host.raiseWindow();
        core->publish();
        co_return;
      }
    }
  }
}

asio::awaitable<void> startOn(std::shared_ptr<Core> core) {
  auto& deps = core->deps;
  SignInHost& host = deps.host;
  if (core->pending || host.busy()) co_return;

  core->error.reset();
  host.setBusy(true);
  core->publish();
  auto stopBusy = [&](std::optional<std::string> text) {
    if (text) core->error = std::move(text);
    host.setBusy(false);
    core->publish();
  };

  LinkStarted started;
  try {
    host.warmRoadForSignIn();
    auto signedOut = host.waitForSignOut();
    co_await std::move(signedOut);
    // (GCC 12 mishandles temporaries of a conditional expression inside co_await: keep them apart.)
    std::string label;
    if (deps.deviceLabel) {
      label = deps.deviceLabel();
    } else {
      label = Platform::deviceLabel();
    }
    auto request = deps.api.linkStart(std::move(label));
    started = co_await std::move(request);
  } catch (const ApiError& e) {
    bool gated = host.gate(e);
    stopBusy(gated ? std::nullopt : std::optional<std::string>(L(e.message)));
    co_return;
  } catch (const std::exception& e) {
    if (isAborted(std::current_exception())) {
      stopBusy(std::nullopt);
      co_return;
    }
    stopBusy(std::string(e.what()));
    co_return;
  }

  if (!usablePage(started.verificationUriComplete)) {
    stopBusy(L("Unexpected reply from the server."));
    co_return;
  }

  std::string url;
  try {
    if (deps.loads) {
      auto probing = LinkFront::reachable(started.verificationUriComplete, deps.loads);
      url = co_await std::move(probing);
    } else {
      auto probing = LinkFront::reachable(started.verificationUriComplete);
      url = co_await std::move(probing);
    }
  } catch (const std::exception&) {
    // Only a cancellation of this start ends the probe early.
    stopBusy(std::nullopt);
    co_return;
  }

  BrowserSignIn record;
  record.deviceCode = started.deviceCode;
  record.url = url;
  record.startedAt = deps.clock.wallNow();
  record.expiresIn = clampSeconds(started.expiresIn);
  std::int64_t interval = clampSeconds(started.interval);
  record.interval = interval < 3 ? DeviceCodeSignIn::minInterval : interval;
  auto deadline = deps.clock.monoNow() + std::chrono::seconds(record.expiresIn);

  record.userCode = started.userCode;
  // Without a browser that took the page, the card shows the address and the code instead.
  record.opened = openPage(core, record.url);
  core->pending = record;
  const std::int64_t gen = ++core->generation;
  core->task = TaskHandle<>::spawn(
      deps.executor, waitForApproval(core, deps.clock, host, deps.api, std::move(record), deadline, gen));
  stopBusy(std::nullopt);
}

}  // namespace

DeviceCodeSignIn::DeviceCodeSignIn(Deps deps) : core_(std::make_shared<Core>(std::move(deps))) {}

DeviceCodeSignIn::~DeviceCodeSignIn() {
  core_->task.cancel();
  core_->background.cancelAll();
}

void DeviceCodeSignIn::onChange(std::function<void()> changed) { core_->changed = std::move(changed); }
const std::optional<BrowserSignIn>& DeviceCodeSignIn::pending() const { return core_->pending; }
const std::optional<std::string>& DeviceCodeSignIn::error() const { return core_->error; }
std::int64_t DeviceCodeSignIn::generation() const { return core_->generation; }
bool DeviceCodeSignIn::polling() const { return core_->pending && !core_->task.done(); }

asio::awaitable<void> DeviceCodeSignIn::start() { return startOn(core_); }

void DeviceCodeSignIn::begin() { core_->background.spawn(startOn(core_)); }

void DeviceCodeSignIn::reopen() {
  if (!core_->pending) return;
  const bool opened = openPage(core_, core_->pending->url);
  if (opened == core_->pending->opened) return;
  core_->pending->opened = opened;
  core_->publish();
}

void DeviceCodeSignIn::cancel() {
  if (!core_->pending) return;
  ++core_->generation;
  core_->task.cancel();
  std::string deviceCode = core_->pending->deviceCode;
  core_->pending.reset();
  // The service lets an unused code expire by itself; telling it is a courtesy nobody waits for.
  core_->background.spawn([](std::shared_ptr<Core> core, std::string code) -> asio::awaitable<void> {
    auto cancelling = core->deps.api.linkCancel(std::move(code));
    co_await std::move(cancelling);
  }(core_, std::move(deviceCode)));
  core_->publish();
}

asio::awaitable<void> DeviceCodeSignIn::stop() {
  auto core = core_;
  core->task.cancel();
  if (core->task) {
    try {
      co_await core->task.join();
    } catch (const std::exception&) {
    }
  }
  co_await core->background.stop();
}

}  // namespace wren
