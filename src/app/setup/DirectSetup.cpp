/*
 * Guides first-time setup: the app's place, sign-in, approval of the tunnel service, the VPN
 * configuration, ready. Page and button calls start work in Impl, which submits requests to the
 * installer; the answers are posted back to the main executor and fed to the approval machine,
 * whose state becomes ext. Each change of published state calls the listener, and step derives the
 * current page from that state instead of storing it. Timers and posted answers hold Impl weakly,
 * and an activation id marks the one request whose answer counts.
 */
#include "app/setup/DirectSetup.h"

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <cstdlib>
#include <deque>
#include <set>

#include "app/tunnel/TunnelController.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/TaskSet.h"
#include "platform/desktop/LoginItem.h"
#include "platform/service/ServiceInstaller.h"
#include "platform/settings/SettingsStore.h"
#include "platform/vpn/VpnError.h"
#include "platform/vpn/VpnService.h"

namespace wren {

namespace asio = boost::asio;

// Accepts the five values that toString names for Step, so 3 gives configuration while -1 and 5
// give nothing.
std::optional<DirectSetup::Step> DirectSetup::stepFrom(int raw) {
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<Step>(raw);
}

// The value is used as an index without a bounds check, here and in the three overloads below, so
// each name list must keep the order and length of its enum.
std::string_view toString(DirectSetup::Extension value) {
  constexpr std::string_view names[] = {"unknown", "off", "waiting", "on", "restart", "failed"};
  return names[static_cast<int>(value)];
}
std::string_view toString(DirectSetup::Configuration value) {
  constexpr std::string_view names[] = {"unknown", "missing", "asking", "installed", "refused", "failed"};
  return names[static_cast<int>(value)];
}
std::string_view toString(DirectSetup::Move value) {
  constexpr std::string_view names[] = {"idle", "moving", "failed"};
  return names[static_cast<int>(value)];
}
std::string_view toString(DirectSetup::Step value) {
  constexpr std::string_view names[] = {"move", "signIn", "allow", "configuration", "ready"};
  return names[static_cast<int>(value)];
}

namespace {

// Maps the machine's state to the published one; notRequested is shown as off, and a value outside
// the listed cases falls to unknown.
DirectSetup::Extension extensionOf(ExtensionApproval a) {
  using E = DirectSetup::Extension;
  switch (a) {
    case ExtensionApproval::unknown: return E::unknown;
    case ExtensionApproval::notRequested: return E::off;
    case ExtensionApproval::waiting: return E::waiting;
    case ExtensionApproval::on: return E::on;
    case ExtensionApproval::restart: return E::restart;
    case ExtensionApproval::failed: return E::failed;
  }
  return E::unknown;
}

// Bounds the ids kept for unanswered property queries: pushing a ninth drops the oldest.
constexpr std::size_t maxPropertyRequests = 8;

}  // namespace

struct DirectSetup::Impl final : ServiceInstaller::Delegate, std::enable_shared_from_this<Impl> {
  using Id = ServiceInstaller::RequestId;

  // Members are initialised in declaration order, so deps must stay declared before machine and
  // tasks, which read it. An empty version becomes "?" for the machine.
  explicit Impl(Deps d)
      : deps(std::move(d)), machine(deps.ourVersion.empty() ? std::string("?") : deps.ourVersion), tasks(deps.main) {
    finishedFlag = deps.defaults.getBool(finishedKey).value_or(false);
    // Said only of an app file that really sits in the applications folder, never of a package's install.
    const auto place = currentPlace();
    // The note is due until installedNoteSeen stores its key, so a launch that ends earlier shows
    // it again.
    showInstalledNote =
        place.isAppFileInFolder && place.isInApplications && !deps.defaults.getBool(installedNotedKey).value_or(false);
  }

  Deps deps;
  // Published.
  Extension ext = Extension::unknown;
  Configuration configuration = Configuration::unknown;
  Move move = Move::idle;
  bool cameBackStillOff = false;
  bool showHelp = false;
  bool finishedFlag = false;
  bool deferred = false;
  bool openAtLogin = true;
  bool showInstalledNote = false;
  std::function<void()> listener;

  // Not published.
  std::optional<Clock::MonoTime> installedNoteShownAt;
  ExtensionApprovalMachine machine;
  // Set from submission until that request's answer is handled or retryActivation drops it; while
  // it is set, other paths do not submit a second activation.
  std::optional<Id> activation;
  bool allowPageUp = false;
  bool signInSettled = false;
  // True while the delayed activation is waiting; it keeps repeated page events from starting a
  // second timer.
  bool activateSoonSet = false;
  TaskHandle<void> activateSoon;
  // The event replaceIfDue waits on; empty when no replacement is being waited for.
  std::shared_ptr<OnceEvent> replacementDone;
  bool watchSet = false;
  TaskHandle<void> watch;
  std::optional<Clock::MonoTime> settingsOpenedAt;
  std::deque<Id> propertyRequests;
  // Requests that replacing answered with cancel. Their later failure is expected, and failed
  // looks here to tell it from a real one.
  std::set<Id> sameBuildKept;
  std::optional<std::string> lastPropertiesSummary;
  TaskSet tasks;  // measurements, the back-from-settings checks, replacement timers, the move

  // ---- helpers

  Place currentPlace() const { return deps.hooks.place ? deps.hooks.place() : Place{}; }
  bool inApplications() const { return currentPlace().isInApplications; }

  void log(std::string_view category, std::string_view level, const std::string& line) const {
    if (deps.hooks.log) deps.hooks.log(category, level, line);
  }
  void onboarding(const std::string& line, std::string_view level = "default") const { log("onboarding", level, line); }

  void changed() const {
    if (listener) listener();
  }
  template <class T>
  void publish(T& field, T value) {
    // An equal value tells the listener nothing, so callers may publish freely. The field is
    // written first, because the listener runs inside this call and may read it.
    if (field == value) return;
    field = value;
    changed();
  }

  ExtensionSettingsGuide guide() const {
    return deps.hooks.systemMajor ? ExtensionSettings::forMajor(deps.hooks.systemMajor())
                                  : ExtensionSettingsGuide::generic;
  }

  // ---- requests

  void askProperties() {
    Id id = deps.installer.submitProperties(*this);
    // Answers go through later, which posts them, so the id is recorded before its answer is
    // handled even if the installer calls back during the submit.
    propertyRequests.push_back(id);
    while (propertyRequests.size() > maxPropertyRequests) propertyRequests.pop_front();
  }

  // Does not look for a pending activation itself: callers test activation first, or clear it as
  // retryActivation does, since the new id overwrites the old one.
  void activate() {
    Id id = deps.installer.submitActivation(*this);
    activation = id;
    onboarding("activation request submitted for " + deps.tunnelId + " build " + machine.ourVersion());
    feed(ExtensionEvent::submitted(), "submit");
  }

  // Forgets the id as it recognises it, so one query matches once.
  bool isPropertiesRequest(Id id) {
    for (auto it = propertyRequests.begin(); it != propertyRequests.end(); ++it) {
      if (*it == id) {
        propertyRequests.erase(it);
        return true;
      }
    }
    return false;
  }

  // The single way events reach the machine. The old state is read before apply for the log line;
  // the published values are then refreshed even when apply reports no new state, which costs
  // nothing because publish and setExt ignore equal values.
  void feed(const ExtensionEvent& event, const std::string& reason) {
    ExtensionApproval old = machine.state();
    bool oldStillOff = machine.stillOff();
    if (auto next = machine.apply(event)) {
      onboarding("state " + std::string(toString(old)) + " -> " + std::string(toString(*next)) + " (" + reason + ")");
    }
    if (machine.stillOff() != oldStillOff) onboarding(std::string("stillOff=") + (machine.stillOff() ? "1" : "0"));
    publish(cameBackStillOff, machine.stillOff());
    setExt(extensionOf(machine.state()));
  }

  void setExt(Extension value) {
    if (ext == value) return;
    log("setup", "info", "extension: " + std::string(toString(value)));
    ext = value;
    changed();
    // Approval has arrived: help closes, polling has nothing left to find, and the configuration
    // is measured because step now depends on it. Clearing watchSet lets startWatching run again
    // if the service is later found off.
    if (value == Extension::on) {
      publish(showHelp, false);
      watch.cancel();
      watch = {};
      watchSet = false;
      spawnMeasure();
    }
  }

  void finishReplacement() {
    // The member is emptied before the event is set, so a second call, from a late answer or the
    // timer, finds nothing to do.
    if (auto done = std::move(replacementDone)) {
      replacementDone.reset();
      done->set();
    }
  }

  void spawnMeasure() { tasks.spawn(measureTask(weak_from_this())); }

  // Holds only a weak pointer until it starts; a model destroyed in between is skipped, and from
  // then on the strong one keeps it alive through the load.
  static asio::awaitable<void> measureTask(std::weak_ptr<Impl> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    co_await self->measure();
  }

  // Looks for a configuration whose provider is our tunnel and publishes installed or missing. It
  // steps aside while installConfiguration is asking, both before the load and after it, because
  // the install may begin during the await and its own outcome must not be overwritten.
  asio::awaitable<void> measure() {
    if (deps.previewing) co_return;
    if (configuration == Configuration::asking) co_return;
    auto self = shared_from_this();
    std::vector<VpnConfiguration> configurations;
    try {
      configurations = co_await deps.service.loadConfigurations();
    } catch (const VpnError&) {
      // A failed load counts as finding none.
    }
    // An install that started meanwhile decides the state.
    if (configuration == Configuration::asking) co_return;
    bool present = false;
    for (const auto& c : configurations) {
      if (c.providerIdentifier == deps.tunnelId) present = true;
    }
    if (present) {
      publish(configuration, Configuration::installed);
    } else if (configuration == Configuration::unknown || configuration == Configuration::installed) {
      // Only unknown or installed turn into missing. After a refusal, a measurement that finds
      // nothing leaves refused in place, so the page keeps its reason.
      publish(configuration, Configuration::missing);
    }
  }

  // ---- timed tasks

  void scheduleActivation() {
    // Nothing to schedule while a request is pending, the service is on or a timer already runs.
    if (activation || ext == Extension::on || activateSoonSet) return;
    activateSoonSet = true;
    activateSoon = TaskHandle<void>::spawn(deps.main, activateSoonTask(weak_from_this(), deps.clock,
                                                                         deps.timing.activationDelay));
  }

  // The clock and delay are passed in so that the model is not held during the sleep. After it,
  // each condition is tested again, as the page, the sign-in or the state may have changed
  // meanwhile.
  static asio::awaitable<void> activateSoonTask(std::weak_ptr<Impl> weak, Clock& clock, Clock::Duration delay) {
    try {
      co_await clock.sleep(delay);
    } catch (const boost::system::system_error&) {
      co_return;  // cancelled: the page went away
    }
    auto self = weak.lock();
    if (!self) co_return;
    // Cleared even if no request follows, so that pageSettled or becameActive can schedule another
    // attempt.
    self->activateSoonSet = false;
    // Without the hook the app counts as active.
    bool active = self->deps.hooks.appActive ? self->deps.hooks.appActive() : true;
    if (self->allowPageUp && self->signInSettled && self->ext != Extension::on && !self->activation && active) {
      self->activate();
    }
  }

  void startWatching() {
    if (watchSet) return;
    watchSet = true;
    watch = TaskHandle<void>::spawn(deps.main, watchTask(weak_from_this(), deps.clock, deps.timing.watchPeriod));
  }

  // Queries the service's properties once per period, the first time after one full period, until
  // the service is on or the handle is cancelled. The strong pointer lives for one turn of the
  // loop, so the sleep does not keep the model alive.
  static asio::awaitable<void> watchTask(std::weak_ptr<Impl> weak, Clock& clock, Clock::Duration period) {
    for (;;) {
      try {
        co_await clock.sleep(period);
      } catch (const boost::system::system_error&) {
        co_return;
      }
      auto self = weak.lock();
      if (!self || self->ext == Extension::on) co_return;
      self->askProperties();
    }
  }

  static asio::awaitable<void> backFromSettingsTask(std::weak_ptr<Impl> weak, Clock& clock, Clock::Duration delay) {
    try {
      co_await clock.sleep(delay);
    } catch (const boost::system::system_error&) {
      // A failed sleep counts as done.
    }
    auto self = weak.lock();
    if (!self) co_return;
    // becameActive asked for properties before starting this task, so an answer that turned the
    // service on within the delay suppresses the event, as does leaving the page.
    if (self->ext != Extension::on && self->allowPageUp) {
      self->feed(ExtensionEvent::returnedFromSettings(), "back from Settings");
    }
  }

  // Ends the replacement it was started for; a timer that outlived its own replacement leaves a later
  // one alone.
  static asio::awaitable<void> replacementTimer(std::weak_ptr<Impl> weak, std::weak_ptr<OnceEvent> mine, Clock& clock,
                                                Clock::Duration limit) {
    // A cancelled sleep falls through to the same test, so the waiter is released then too if the
    // model still exists.
    try {
      co_await clock.sleep(limit);
    } catch (const boost::system::system_error&) {
    }
    auto self = weak.lock();
    if (self && self->replacementDone && self->replacementDone == mine.lock()) self->finishReplacement();
  }

  // ---- installer answers: each continues as a new task on the main executor

  template <class F>
  void later(F f) {
    // Posting keeps the machine and the listener from running inside the installer's callback; an
    // answer for a model already gone is dropped.
    asio::post(deps.main, [weak = weak_from_this(), f = std::move(f)]() mutable {
      if (auto self = weak.lock()) f(*self);
    });
  }

  // The installer needs the answer as a return value, so this one does not go through later. Both
  // version fields must match to count as the same build: equal short versions with builds 41 and
  // 42 are replaced. Cancelling makes the request end as a failure, which failed turns into a new
  // property query.
  ServiceInstaller::ReplacementAction replacing(Id id, const InstalledService& existing,
                                                const InstalledService& replacement) override {
    if (existing.version == replacement.version && existing.shortVersion == replacement.shortVersion) {
      sameBuildKept.insert(id);
      onboarding("same build " + replacement.version + " already installed: kept, not replaced");
      return ServiceInstaller::ReplacementAction::cancel;
    }
    onboarding("replacing tunnel build " + existing.version + " with " + replacement.version);
    return ServiceInstaller::ReplacementAction::replace;
  }

  void needsUserApproval(Id) override {
    later([](Impl& self) {
      self.onboarding("delegate: needs user approval (request kept alive)");
      self.feed(ExtensionEvent::needsUserApproval(), "delegate");
    });
  }

  void foundProperties(Id, std::vector<InstalledService> builds) override {
    later([builds = std::move(builds)](Impl& self) {
      std::vector<ExtensionRecord> records;
      std::string summary;
      for (const auto& b : builds) {
        records.push_back({b.enabled, b.awaitingApproval, b.uninstalling, b.version});
        if (!summary.empty()) summary += ",";
        // One entry per build, as in "41:enabled,42:waiting". Several flags may be set at once;
        // the first in the order enabled, waiting, uninstalling names the entry.
        summary += b.version + ":" +
                   (b.enabled ? "enabled" : b.awaitingApproval ? "waiting" : b.uninstalling ? "uninstalling" : "off");
      }
      // The watch repeats this query every period, so the line is logged only when it differs from
      // the last one. The machine gets the records each time.
      if (self.lastPropertiesSummary != summary) {
        self.lastPropertiesSummary = summary;
        self.onboarding("properties: [" + summary + "]");
      }
      self.feed(ExtensionEvent::properties(std::move(records)), "properties");
    });
  }

  void finished(Id id, ServiceInstaller::Result result, int raw) override {
    later([id, result, raw](Impl& self) {
      // The end of a property query says nothing about approval, its content came through
      // foundProperties, so it must not clear the activation or release a replacement.
      if (self.isPropertiesRequest(id)) return;
      if (self.activation && *self.activation != id) return;  // an older activation request
      self.activation.reset();
      // Released for every result: Connect waits only for the request to end, not for it to
      // succeed.
      self.finishReplacement();
      switch (result) {
        case ServiceInstaller::Result::completed:
          self.onboarding("delegate: completed");
          self.feed(ExtensionEvent::completed(), "delegate");
          break;
        case ServiceInstaller::Result::willCompleteAfterReboot:
          self.onboarding("delegate: will complete after reboot");
          self.feed(ExtensionEvent::willCompleteAfterReboot(), "delegate");
          break;
        case ServiceInstaller::Result::other:
          self.onboarding("delegate: unknown result " + std::to_string(raw));
          // An unknown result gives the machine no event, so the actual state is asked for
          // instead.
          self.askProperties();
          break;
      }
    });
  }

  // Separates the current activation from everything else. For the current one, a kept build leads
  // to a property query and any other failure goes to the machine. Failures of property queries or
  // earlier activations are only logged, leaving the state alone.
  void failed(Id id, long code, std::string description) override {
    later([id, code, description = std::move(description)](Impl& self) {
      if (self.activation && *self.activation == id) {
        self.activation.reset();
        self.finishReplacement();
        if (self.sameBuildKept.erase(id) > 0) {
          self.onboarding("activation not needed (same build installed); re-checking");
          self.askProperties();
          return;
        }
        self.onboarding("delegate: activation failed code " + std::to_string(code) + " " + description, "error");
        self.feed(ExtensionEvent::failed(code), "delegate");
        // When a newer request displaced ours, the failure code does not tell how the service now
        // stands, so it is queried.
        if (code == ExtensionApprovalMachine::Code::requestSuperseded) self.askProperties();
        return;
      }
      // Called for its side effect, removing the id; the result does not matter here.
      self.isPropertiesRequest(id);
      self.sameBuildKept.erase(id);
      self.onboarding("earlier or properties request failed: " + std::to_string(code));
    });
  }

  // The installer was handed a reference to this object with each request, so it is told to forget
  // it before the object can go. Both shutdown and the destructor come here, so the steps have to
  // bear being run twice.
  void stopWork() {
    activateSoon.cancel();
    watch.cancel();
    tasks.cancelAll();
    deps.installer.forget(*this);
  }
};

DirectSetup::DirectSetup(Deps deps) : impl_(std::make_shared<Impl>(std::move(deps))) {}

// A running coroutine such as installConfiguration may still share Impl, so the destructor stops
// the work itself and does not count on Impl being destroyed now.
DirectSetup::~DirectSetup() { impl_->stopWork(); }

DirectSetup::Extension DirectSetup::ext() const { return impl_->ext; }
DirectSetup::Configuration DirectSetup::configuration() const { return impl_->configuration; }
DirectSetup::Move DirectSetup::move() const { return impl_->move; }
bool DirectSetup::cameBackStillOff() const { return impl_->cameBackStillOff; }
bool DirectSetup::showHelp() const { return impl_->showHelp; }
bool DirectSetup::finished() const { return impl_->finishedFlag; }
bool DirectSetup::deferred() const { return impl_->deferred; }
bool DirectSetup::openAtLogin() const { return impl_->openAtLogin; }
bool DirectSetup::showInstalledNote() const { return impl_->showInstalledNote; }
void DirectSetup::onChange(std::function<void()> changed) { impl_->listener = std::move(changed); }

void DirectSetup::setDeferred(bool value) { impl_->publish(impl_->deferred, value); }
void DirectSetup::setShowHelp(bool value) { impl_->publish(impl_->showHelp, value); }
void DirectSetup::setOpenAtLogin(bool value) { impl_->publish(impl_->openAtLogin, value); }

DirectSetup::Place DirectSetup::place() const { return impl_->currentPlace(); }
bool DirectSetup::isInApplications() const { return impl_->inApplications(); }
std::optional<std::filesystem::path> DirectSetup::installedElsewhere() const {
  // In preview another installed copy is ignored; otherwise step would stay on move.
  if (impl_->deps.previewing) return std::nullopt;
  return impl_->currentPlace().installedElsewhere;
}
bool DirectSetup::installedIsOlder() const {
  auto p = impl_->currentPlace();
  return p.installedElsewhere.has_value() && p.installedIsOlder;
}
ExtensionSettingsGuide DirectSetup::guide() const { return impl_->guide(); }
bool DirectSetup::hasTouchID() const { return impl_->deps.hooks.hasTouchID && impl_->deps.hooks.hasTouchID(); }
bool DirectSetup::isPreviewing() const { return impl_->deps.previewing; }

// Presence alone counts: the variable set to an empty value still requests the preview.
bool DirectSetup::previewRequested(const EnvReader& read) { return read && read(previewVariable).has_value(); }

bool DirectSetup::previewRequested() {
  return previewRequested([](std::string_view name) -> std::optional<std::string> {
    // The view need not end in a null character, which getenv requires, hence the temporary
    // string.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}
const std::string& DirectSetup::tunnelId() const { return impl_->deps.tunnelId; }
const ExtensionApprovalMachine& DirectSetup::machine() const { return impl_->machine; }

// Returns the first condition not yet met, so the order of the tests is the order of the pages.
// Signed in and in place, with the service on but the configuration missing, gives configuration;
// if the service is later switched off, the same call goes back to allow.
DirectSetup::Step DirectSetup::step(bool signedIn) const {
  if (!isInApplications()) return Step::move;
  if (installedElsewhere()) return Step::move;
  if (!signedIn) return Step::signIn;
  if (impl_->ext != Extension::on) return Step::allow;
  if (impl_->configuration != Configuration::installed) return Step::configuration;
  return Step::ready;
}

// Decides whether the current step deserves a page. Unknown states stay hidden until a first
// answer arrives, so a finished setup does not flash a page at launch. Deferring hides only allow
// and configuration; move is shown regardless, and ready until finish is called.
bool DirectSetup::showsPage(bool signedIn) const {
  Step s = step(signedIn);
  if (impl_->deps.previewing) return s != Step::signIn;
  switch (s) {
    case Step::signIn: return false;
    case Step::move: return true;
    case Step::allow: return impl_->ext != Extension::unknown && !impl_->deferred;
    case Step::configuration: return impl_->configuration != Configuration::unknown && !impl_->deferred;
    case Step::ready: return !impl_->finishedFlag;
  }
  return false;
}

bool DirectSetup::isReady() const { return impl_->ext == Extension::on; }

// Undoes an earlier deferral, so showsPage can offer the remaining steps again, and measures
// afresh.
void DirectSetup::present() {
  impl_->publish(impl_->deferred, false);
  refresh();
}

// Replaces an enabled service of another build before connecting, and returns at once when none is
// due. The activation it submits makes a second call return at the test below while the first is
// pending.
boost::asio::awaitable<void> DirectSetup::replaceIfDue() {
  auto self = impl_;
  auto& m = self->machine;
  if (!(m.replacementDue() && self->ext == Extension::on && !self->activation && self->inApplications())) co_return;
  m.replacementSent();
  self->onboarding("replacing the enabled tunnel with build " + m.ourVersion() + " at Connect");
  // Stored before activate, so that whichever answer comes finds it. The local copy keeps the
  // event alive after finishReplacement has emptied the member.
  auto done = std::make_shared<OnceEvent>();
  self->replacementDone = done;
  self->activate();
  // Caps the wait: if no answer comes within replacementLimit the caller goes on, while the
  // activation itself stays pending. The reference m must not be used once self is reset below.
  self->tasks.spawn(Impl::replacementTimer(self, done, self->deps.clock, self->deps.timing.replacementLimit));
  self.reset();  // the wait holds the model no longer than a timer would
  co_await done->wait();
}

void DirectSetup::refresh() {
  auto& s = *impl_;
  if (!s.inApplications() || s.deps.previewing) return;
  s.askProperties();
  s.spawnMeasure();
}

// Both flags are stored before the early returns, because becameActive and the timers read them
// later.
void DirectSetup::pageAppeared(bool settled) {
  auto& s = *impl_;
  s.allowPageUp = true;
  s.signInSettled = settled;
  if (!s.inApplications() || s.deps.previewing) return;
  if (s.ext == Extension::on) return;
  s.scheduleActivation();
  s.startWatching();
}

void DirectSetup::pageSettled(bool settled) {
  auto& s = *impl_;
  // A timer already waiting reads this flag when it fires, so settling during the delay is enough;
  // after it has fired, the call below starts a new one.
  s.signInSettled = settled;
  if (s.allowPageUp) s.scheduleActivation();
}

// Stops the timer and the polling and clears their flags, without which the next pageAppeared
// would start neither. An activation already submitted goes on, and its answer is still handled.
void DirectSetup::pageDisappeared() {
  auto& s = *impl_;
  s.allowPageUp = false;
  s.activateSoon.cancel();
  s.activateSoon = {};
  s.activateSoonSet = false;
  s.watch.cancel();
  s.watch = {};
  s.watchSet = false;
}

void DirectSetup::becameActive() {
  auto& s = *impl_;
  if (s.allowPageUp) {
    s.onboarding("app active again on the Allow page (state " + std::string(toString(s.ext)) + "): re-checking");
  }
  refresh();
  // A timer that fired while the app was inactive submitted nothing; this gives it another chance.
  if (s.allowPageUp) s.scheduleActivation();
  // Only an absence longer than settingsReturnAfter counts as a visit to the settings; a shorter
  // switch of windows does not lead to the still-off hint.
  if (s.settingsOpenedAt && s.deps.clock.monoNow() - *s.settingsOpenedAt > s.deps.timing.settingsReturnAfter &&
      s.ext != Extension::on) {
    s.tasks.spawn(Impl::backFromSettingsTask(impl_, s.deps.clock, s.deps.timing.backFromSettingsDelay));
  }
}

// The choice of opening at login takes effect only here; setOpenAtLogin merely records it until
// then.
void DirectSetup::finish() {
  auto& s = *impl_;
  s.publish(s.finishedFlag, true);
  s.deps.defaults.set(finishedKey, true);
  if (s.deps.loginItem) applyOpenAtLogin(*s.deps.loginItem, s.openAtLogin, s.deps.hooks.log);
}

// Touches the login item only when its status differs from the wish: on with an enabled item does
// nothing. An error is logged and does not stop the setup from finishing.
void DirectSetup::applyOpenAtLogin(LoginItem& item, bool on,
                                   const std::function<void(std::string_view, std::string_view, const std::string&)>& log) {
  bool enabled = item.status() == LoginItem::Status::enabled;
  std::optional<std::string> error;
  if (on && !enabled) error = item.registerItem();
  if (!on && enabled) error = item.unregisterItem();
  if (error && log) log("setup", "error", "login item: " + *error);
}

void DirectSetup::openSystemSettings() {
  auto& s = *impl_;
  s.settingsOpenedAt = s.deps.clock.monoNow();
  s.machine.settingsOpened();
  s.publish(s.cameBackStillOff, false);
  // The user needs a request to approve, so one is submitted before the settings open unless one
  // is pending or the service is on.
  if (!s.activation && s.ext != Extension::on) s.activate();
  const auto links = ExtensionSettings::settingsLinks(s.guide());
  // A guide without links means there is no settings page to open, which is not an error.
  if (links.empty()) {
    s.onboarding("approval asked in the system's authentication dialog");
    return;
  }
  // Links are tried in order and the first that opens ends the search; without the hook none opens
  // and the error below is logged.
  for (const auto& link : links) {
    if (s.deps.hooks.openSettings && s.deps.hooks.openSettings(link)) {
      s.onboarding("open settings: " + link);
      return;
    }
  }
  s.onboarding("open settings: no link opened", "error");
}

void DirectSetup::openHelp() {
  auto& s = *impl_;
  s.onboarding("help page opened (guide " + std::string(toString(s.guide())) + ")");
  s.publish(s.showHelp, true);
}

void DirectSetup::retryActivation() {
  auto& s = *impl_;
  // Once activate stores a new id, a late answer to the abandoned request no longer matches and
  // cannot disturb the new attempt.
  s.activation.reset();
  s.machine.reset();
  s.onboarding("try again pressed");
  // The reset state is published before the new request, so a page showing a failure clears even
  // where no request follows.
  s.setExt(extensionOf(s.machine.state()));
  if (s.inApplications() && !s.deps.previewing) {
    s.activate();
    s.startWatching();
  }
}

// Publishes asking before the first await, which keeps measure from writing over the outcome. The
// shared pointer keeps Impl alive while the user answers the system's question.
boost::asio::awaitable<void> DirectSetup::installConfiguration(TunnelController& tunnel, bool killSwitch,
                                                               bool blockLan) {
  auto self = impl_;
  self->publish(self->configuration, Configuration::asking);
  Configuration outcome = Configuration::installed;
  try {
    co_await tunnel.installConfiguration(killSwitch, blockLan);
  } catch (const VpnError& e) {
    self->log("setup", "error", "configuration: " + e.domain() + " " + std::to_string(e.code()));
    // Both domain and code must match for refused; the same code from another domain counts as
    // failed.
    outcome = (e.domain() == VpnError::configurationDomain && e.code() == VpnError::configurationRefused)
                  ? Configuration::refused
                  : Configuration::failed;
  } catch (const std::exception& e) {
    self->log("setup", "error", std::string("configuration: ") + e.what());
    outcome = Configuration::failed;
  }
  self->publish(self->configuration, outcome);
}

boost::asio::awaitable<void> DirectSetup::measureConfiguration() {
  auto self = impl_;
  co_await self->measure();
}

void DirectSetup::moveToApplications() {
  auto& s = *impl_;
  // A move that succeeded also leaves this state at moving, so a second call stays without effect
  // while the app is relaunched.
  if (s.move == Move::moving) return;
  s.publish(s.move, Move::moving);
  struct Run {
    // A coroutine with its own parameters: they are copied into its frame, whereas a lambda's
    // captures would end with the closure. With a pool the move runs there, without one in place.
    static asio::awaitable<void> go(std::weak_ptr<Impl> weak, BlockingPool* pool, std::function<MoveResult()> run,
                                    std::function<bool(const MoveRelaunch&)> relaunch) {
      MoveResult result;
      try {
        // No co_await inside a conditional expression: GCC 12 evaluates both arms.
        if (run && pool) {
          result = co_await offload(*pool, run);
        } else if (run) {
          result = run();
        }
      } catch (const std::exception&) {
        result.reset();
      }
      auto self = weak.lock();
      if (!self) co_return;
      // Empty when the hook is absent, threw or gave no result; all three show as failed, as does
      // a relaunch that returns false.
      if (!result) {
        self->publish(self->move, Move::failed);
      } else if (relaunch && !relaunch(*result)) {
        self->publish(self->move, Move::failed);
      }
    }
  };
  s.tasks.spawn(Run::go(impl_, s.deps.pool, s.deps.hooks.runMove, s.deps.hooks.relaunch));
}

void DirectSetup::showInFileManager() {
  if (impl_->deps.hooks.showInFileManager) impl_->deps.hooks.showInFileManager();
}

void DirectSetup::installedNoteAppeared() {
  auto& s = *impl_;
  // Only the first appearance sets the time, so redrawing the page does not restart the period.
  if (!s.installedNoteShownAt) s.installedNoteShownAt = s.deps.clock.monoNow();
}

void DirectSetup::installedNoteSeen() {
  auto& s = *impl_;
  if (!s.showInstalledNote || !s.installedNoteShownAt) return;
  // The note must have been up for longer than installedNoteAfter to count as read. With a limit
  // of 3 s, leaving at exactly 3 s keeps the note and stores nothing.
  if (s.deps.clock.monoNow() - *s.installedNoteShownAt <= s.deps.timing.installedNoteAfter) return;
  s.publish(s.showInstalledNote, false);
  s.deps.defaults.set(installedNotedKey, true);
}

void DirectSetup::shutdown() { impl_->stopWork(); }

}  // namespace wren
