#pragma once
// The desktop's sign-in: ask the service for a device code, open its sign-in page in the browser and
// poll until the user has approved there, then redeem the code and commit the session.
//
// Every start and every cancel raises a generation number; a polling task applies an outcome only
// while its own number is current, so a cancelled or superseded sign-in never changes what a newer
// one shows, and never stores a session.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/signin/BrowserSignIn.h"
#include "core/roads/LinkFront.h"

namespace wren {

class Clock;
class LinkService;
class SignInHost;
class UrlOpener;

class DeviceCodeSignIn {
 public:
  /// Server integers (lifetime, interval) are clamped to this many seconds before they become
  /// durations: a day is far beyond any code's life, and no later sum can overflow.
  static constexpr std::int64_t maxServerSeconds = 86400;
  /// The polling interval never goes below this.
  static constexpr std::int64_t minInterval = 2;
  /// What each "slow_down" or "rate_limited" adds to the delay, for the rest of the wait.
  static constexpr std::chrono::seconds slowDownStep{2};

  struct Deps {
    /// The main executor: the flow, its polling task and its cancellations run there.
    boost::asio::any_io_executor executor;
    Clock& clock;
    SignInHost& host;
    LinkService& api;
    UrlOpener& opener;
    /// The label the service shows for this computer.
    std::function<std::string()> deviceLabel;
    /// Whether a web host loads from here; nothing means `LinkFront::hostLoads`.
    LinkFront::Probe loads;
  };

  /// `deps`' references must outlive the object and, after it, every task it started: the owner
  /// awaits `stop()` before it lets them go.
  explicit DeviceCodeSignIn(Deps deps);
  /// Cancels whatever still runs (as `stop()` does, without waiting).
  ~DeviceCodeSignIn();
  DeviceCodeSignIn(const DeviceCodeSignIn&) = delete;
  DeviceCodeSignIn& operator=(const DeviceCodeSignIn&) = delete;

  /// Called (main executor) after every change of `pending`, `error` or the host's busy flag made here.
  void onChange(std::function<void()> changed);

  /// The pending sign-in: set when the browser is opened, cleared when it ends or is cancelled.
  const std::optional<BrowserSignIn>& pending() const;
  /// The last failure text, shown under the "Sign in" button.
  const std::optional<std::string>& error() const;
  /// Raised by one at each start and each cancel.
  std::int64_t generation() const;
  /// Whether the polling task of the pending sign-in still runs.
  bool polling() const;

  /// Starts a sign-in unless one is pending or the host is busy (then nothing changes). Busy only
  /// while it talks to the service; never throws. Main executor.
  boost::asio::awaitable<void> start();
  /// `start()` in a task the object owns; returns at once.
  void begin();
  /// Opens the pending sign-in's page again (no new reachability check); nothing when none is pending.
  /// Either open that the opener reports failed only afterwards marks the pending sign-in not opened.
  void reopen();
  /// Drops the pending sign-in at once (its task is cancelled and made stale) and tells the service in
  /// the background without waiting; nothing when none is pending. The failure text stays.
  void cancel();
  /// Cancels the polling task and every background task and waits until they have ended.
  boost::asio::awaitable<void> stop();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace wren
