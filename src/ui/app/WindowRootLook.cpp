/*
 * Turns the model's state into what the main window's root shows. recompute() asks describe() for
 * the notice's texts, stores them in text_ and emits changed, while the content choice and the
 * busy flag are read from the model at each call. content() and describe() work from their
 * arguments, so the update's state is collected by gateUpdate() and passed in. Button presses come
 * back through primary() and dismiss(), which choose what to do by the model's current notice, not
 * by the stored texts.
 */
#include "ui/app/WindowRootLook.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <chrono>

#include "core/format/InternetDateTime.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "app/update/UpdatePage.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/setup/UpdaterState.h"

namespace wren::ui {
namespace {

// Joins several lambdas into one visitor. std::visit needs a match for each alternative, so a new
// kind of notice without its own lambda does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// A looked-up template with its one placeholder filled.
std::string fillTemplate(std::string text, const std::string& value) {
  // The text is looked up with its placeholder still in it and the value goes in afterwards; only
  // the first {0}, three characters long, is replaced.
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

}  // namespace

// The order decides: a notice covers the page even while a sign-in is pending. Signed out with no
// action pending still gives Shell, so being signed out alone does not open the sign-in page.
WindowRootLook::Content WindowRootLook::content(bool hasNotice, bool signedIn, bool actionPending) {
  if (hasNotice) return Notice;
  if (!signedIn && actionPending) return SignIn;
  return Shell;
}

WindowRootLook::NoticeText WindowRootLook::describe(
    const AppModel::Notice& notice, bool hasAccount, bool busy,
    const std::function<std::string(const std::optional<std::string>&)>& expectedBack, const GateUpdate& update) {
  using N = AppModel::Notice;
  return std::visit(Overload{
                        [](const N::LocationDown& n) {
                          NoticeText t;
                          t.page = NoticePage;
                          t.title = n.name;
                          // The service may send no reason; the page then shows a general
                          // sentence.
                          t.message = n.reason.empty() ? "This location is unavailable right now." : n.reason;
                          t.footnote = "Pick another location — the rest of the network is unaffected.";
                          t.primaryLabel = "Got it";
                          t.closable = true;
                          return t;
                        },
                        [&](const N::Maintenance& n) {
                          NoticeText t;
                          t.page = GatePage;
                          t.title = n.title;
                          t.message = n.message;
                          t.badge = "SERVICE PAUSED";
                          t.badgeTint = "amber";
                          t.detail = expectedBack ? expectedBack(n.until) : std::string();
                          t.footnote = "Your subscription and your data allowance are unaffected.";
                          t.primaryLabel = "Check again";
                          return t;
                        },
                        [&update](const N::Retired& n) {
                          NoticeText t;
                          t.page = GatePage;
                          t.title = "Update Wren to continue";
                          t.message = n.message;
                          t.badge = "UPDATE";
                          t.badgeTint = "mint";
                          t.footnote = "Your account stays the same. Same plan, same devices.";
                          t.primaryLabel = "Update now";
                          // A running update wins over an old failure. With running set and no
                          // phase yet, the line reads Checking…; with neither a run nor a failure,
                          // the label stays Update now and the detail empty.
                          if (update.running) {
                            // Asking for the release, then the install's own steps.
                            t.detail = update.phase ? UpdatePage::texts(std::nullopt, false, true, update.phase, "").message
                                                    : "Checking…";
                            t.primaryLabel = "Installing…";
                            t.working = true;
                          } else if (update.failure) {
                            // A failed download is tried again; a copy that failed its checks sends the
                            // user to the download page.
                            t.detail = *update.failure;
                            t.primaryLabel = update.retryable ? "Try again" : "Download";
                          }
                          return t;
                        },
                        [](const N::Error& n) {
                          NoticeText t;
                          t.page = NoticePage;
                          t.title = n.title;
                          t.message = n.message;
                          t.primaryLabel = "OK";
                          t.closable = true;
                          return t;
                        },
                        [](const N::DeviceLimit&) {
                          NoticeText t;
                          t.page = DeviceLimitPage;
                          return t;
                        },
                        [&](const N::DeleteAccount&) {
                          NoticeText t;
                          t.page = NoticePage;
                          t.title = "Delete your account?";
                          // The direct edition bills through the service itself: the subscription is
                          // cancelled there, not in a store.
                          t.message =
                              hasAccount
                                  ? "Your account and devices are removed for good. Cancel your subscription "
                                    "first — deleting does not stop it."
                                  : "Your account and devices are removed for good.";
                          // Only the label follows busy here; primary() and dismiss() are what
                          // refuse while the deletion runs.
                          t.primaryLabel = busy ? "Deleting…" : "Delete account";
                          t.secondaryLabel = "Cancel";
                          t.destructive = true;
                          t.closable = true;
                          return t;
                        },
                    },
                    notice.value);
}

std::string WindowRootLook::expectedBack(const std::optional<std::string>& until, const QLocale& locale,
                                         const QTimeZone& zone) {
  if (!until) return {};
  // Text that cannot be parsed is treated like a missing time, so the page shows no line rather
  // than a wrong one.
  const auto parsed = internetDateTime::parseLenient(*until);
  if (!parsed) return {};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(parsed->time_since_epoch()).count();
  // The instant is built in UTC and only then moved to the zone: 12:00 UTC reads 14:00 in a zone
  // two hours ahead, and the date can change with it.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
  const QDateTime local = when.toTimeZone(zone);
  const QString shown = locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                        locale.toString(local.time(), QLocale::ShortFormat);
  return wren::fill(L("Expected back by {0}"), {shown.toStdString()});
}

WindowRootLook::WindowRootLook(QObject* parent) : ModelLook(parent) {}

WindowRootLook::Content WindowRootLook::contentNow() const {
  if (!adapter()) return Shell;
  const AppModel& m = adapter()->model();
  return content(m.notice().has_value(), m.isSignedIn(), m.pendingAction().has_value());
}

bool WindowRootLook::busy() const {
  return adapter() && adapter()->model().busy();
}

void WindowRootLook::recompute() {
  // Starts from an empty NoticeText, so when the notice or the adapter is gone the old page's
  // texts and flags go too.
  NoticeText next;
  if (adapter()) {
    const AppModel& m = adapter()->model();
    if (m.notice()) {
      next = describe(
          *m.notice(), m.account().has_value(), m.busy(),
          [](const std::optional<std::string>& until) {
            return expectedBack(until, QLocale(), QTimeZone::systemTimeZone());
          },
          gateUpdate());
      // The gate's update found no opener for its web page: the address, for the user to copy.
      if (m.notice()->is<AppModel::Notice::Retired>() && !next.working && !adapter()->gateUnopenedLink().isEmpty()) {
        // Replaces whatever detail describe() chose, a failure text included, but not while an
        // update is working.
        next.detail = fillTemplate(L("No browser opened. Copy this address into one to get the update: {0}"),
                                   adapter()->gateUnopenedLink().toStdString());
      }
    }
  }
  text_ = std::move(next);
  Q_EMIT changed();
}

WindowRootLook::GateUpdate WindowRootLook::gateUpdate() const {
  // The default value reads as no update running and no failure, which leaves the gate with its
  // Update now button.
  GateUpdate u;
  // An install by the package manager is the browser's: the gate shows only the address to copy.
  if (!updater_ || updater_->packageManaged()) return u;
  u.running = updater_->updating();
  u.phase = updater_->phaseNow();
  if (!updater_->failure().isEmpty()) u.failure = updater_->failure().toStdString();
  u.retryable = updater_->retryable();
  return u;
}

// The old connection is cut first, otherwise a replaced updater would still trigger recompute().
// The texts are rebuilt before updaterChanged goes out, so its listeners find them matching the
// new updater.
void WindowRootLook::setUpdater(UpdaterState* updater) {
  if (updater_ == updater) return;
  if (updaterLink_) disconnect(updaterLink_);
  updater_ = updater;
  if (updater) updaterLink_ = connect(updater, &UpdaterState::changed, this, &WindowRootLook::recompute);
  recompute();
  Q_EMIT updaterChanged();
}

void WindowRootLook::primary() {
  // While the gate's update works, a second press must not ask for another.
  if (!adapter() || text_.working) return;
  const auto& notice = adapter()->model().notice();
  if (!notice) return;
  using N = AppModel::Notice;
  if (notice->is<N::Maintenance>()) {
    adapter()->run([](AppModel& m) { return m.syncNow(true); });
  } else if (const auto* retired = notice->as<N::Retired>()) {
    adapter()->requestUpdateFromGate(QString::fromStdString(retired->url.value_or("")));
  } else if (notice->is<N::DeleteAccount>()) {
    // A second press while the first deletion runs would start the task twice.
    if (adapter()->model().busy()) return;
    // The page goes when the model changes its notice; the task does not dismiss it.
    adapter()->run([](AppModel& m) { return m.deleteAccount(); });
  } else {
    // Reached by LocationDown, Error and DeviceLimit; dismiss() leaves the last one in place.
    dismiss();
  }
}

void WindowRootLook::dismiss() {
  if (!adapter()) return;
  auto& m = adapter()->model();
  // Gates and the device limit stay until something else changes the notice.
  if (!m.notice() || m.notice()->isGate() || m.notice()->is<AppModel::Notice::DeviceLimit>()) return;
  // Closing the page during a deletion would hide work that is still running.
  if (m.notice()->is<AppModel::Notice::DeleteAccount>() && m.busy()) return;
  m.setNotice(std::nullopt);
}

void WindowRootLook::appeared() {
  if (adapter()) adapter()->setTab(ModelAdapter::Connect);
}

}  // namespace wren::ui
