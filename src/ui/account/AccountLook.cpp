/*
 * Answers the account pages' questions from the model and carries out their actions. Getters read
 * through the adapter on each call and fall back to neutral values while there is none; longer
 * work such as sign-out, set-up and reset is handed to the adapter as a coroutine. The object
 * itself keeps just the copy feedback, counted in click generations, and the reset confirmation,
 * whose two flags are separate because a running reset outlives a closed confirmation. Both
 * announce changes by their own signals, apart from `changed`.
 */
#include "ui/account/AccountLook.h"

#include <QTimer>

#include <functional>

#include "app/model/AppModel.h"
#include "app/signin/SignInScreens.h"
#include "core/env/Environment.h"
#include "core/platform/Platform.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "ui/account/AccountText.h"
#include "ui/kit/QtText.h"
#include "ui/type/MiddleElide.h"

namespace wren::ui {
namespace {

// `report` is taken by value so that it lives in the coroutine's frame across the wait. The model
// is held by reference and must outlive the reset.
boost::asio::awaitable<void> resetAndReport(AppModel& model, std::function<void(std::optional<std::string>)> report) {
  auto error = co_await model.resetThisComputer();
  report(std::move(error));
}

}  // namespace

AccountLook::AccountLook(QObject* parent) : ModelLook(parent) {}

bool AccountLook::signedIn() const { return adapter() && adapter()->model().isSignedIn(); }

QString AccountLook::email() const {
  if (!signedIn()) return {};
  return q(adapter()->model().account()->email.value_or(""));
}

// Without an address this passes an empty string, for which `AccountText` gives "W".
QString AccountLook::avatarLetter() const { return q(AccountText::avatarLetter(email().toStdString())); }

QString AccountLook::number() const {
  if (!signedIn()) return {};
  return q(AccountText::spaced(adapter()->model().account()->accountNumber));
}

QString AccountLook::methodLabel() const {
  // Without an adapter the empty method takes the fallback of `AccountText::method`, so the label
  // reads "Verified email" rather than being blank.
  return q(AccountText::method(adapter() ? adapter()->model().signInMethod() : std::string()).label);
}

QString AccountLook::methodIcon() const {
  return q(AccountText::method(adapter() ? adapter()->model().signInMethod() : std::string()).icon);
}

bool AccountLook::busy() const { return adapter() && adapter()->model().busy(); }

bool AccountLook::showSetup() const { return signedIn() && !adapter()->model().hasConfig(); }

bool AccountLook::setupFailed() const { return adapter() && adapter()->model().setupFailed(); }

QString AccountLook::setupText() const {
  const std::string word = L(Platform::deviceWord);
  // The device word is translated by itself and then put into the translated sentence, so both
  // need an entry in the lookup.
  return q(wren::fill(L(setupFailed() ? "This {0} isn’t set up yet." : "Setting up this {0}…"), {word}));
}

QString AccountLook::setupButton() const { return busy() ? QStringLiteral("Working…") : QStringLiteral("Finish setup"); }

QString AccountLook::devicesLine() const {
  // Without an account the row is not shown; its line says nothing then.
  if (!signedIn()) return {};
  return q(wren::fill(L("Up to {0} at once"), {std::to_string(adapter()->model().account()->deviceLimit)}));
}

QString AccountLook::versionText() const { return q(AccountText::appVersion()); }

QString AccountLook::languageName() { return q(Platform::appLanguageName()); }

QString AccountLook::deviceLabel() { return q(Platform::deviceLabel()); }

QString AccountLook::supportAddress() { return q(AccountLinks::supportAddress(signinscreens::siteHost())); }

int AccountLook::appearance() const {
  if (!adapter()) return 0;
  const auto now = adapter()->model().appearance();
  // The index is a position in `allAppearances`, which `setAppearance` uses the same way; the
  // order of that array is therefore what the page's choices mean. A value not found reads as 0.
  for (int i = 0; i < 3; ++i) {
    if (AppModel::allAppearances[i] == now) return i;
  }
  return 0;
}

void AccountLook::setAppearance(int index) {
  // The index comes from QML and goes straight into an array, so anything outside 0 to 2 is
  // dropped here.
  if (!adapter() || index < 0 || index >= 3) return;
  adapter()->model().setAppearance(AppModel::allAppearances[index]);
}

void AccountLook::setCopiedFor(int ms) {
  // A new duration applies to later clicks; waits already running keep the one they started with.
  if (ms == copiedFor_) return;
  copiedFor_ = ms;
  Q_EMIT copiedChanged();
}

QString AccountLook::fittedAddress(const QString& address, const QFont& font, double width, int lines) {
  return MiddleElide::fitted(address, font, width, lines);
}

void AccountLook::copyNumber() {
  // The stored number is copied, not the spaced form that `number` shows. Signed out, the text is
  // empty, yet the signal and the feedback still run.
  const std::string text = signedIn() ? adapter()->model().account()->accountNumber : std::string();
  if (adapter() && adapter()->model().environment().actions) Platform::copy(adapter()->model().environment(), text);
  Q_EMIT copiedText(q(text));
  // Every click runs its own wait; the first to end clears the state.
  const bool wasCopied = copied();
  ++copies_;
  const int generation = ++copyGeneration_;
  // With `this` as the timer's context, a wait still running when the page object is destroyed
  // never fires.
  QTimer::singleShot(copiedFor_, this, [this, generation] {
    // Three quick clicks get generations 1, 2 and 3. The first wait to end finds 1 above 0, clears
    // the state and records 3, so the other two return here. A click after that gets 4 and a full
    // wait of its own.
    if (generation <= clearedGeneration_) return;
    clearedGeneration_ = copyGeneration_;
    copies_ = 0;
    Q_EMIT copiedChanged();
  });
  // Further clicks while "Copied" shows do not change the property, so they send no signal.
  if (!wasCopied) Q_EMIT copiedChanged();
}

void AccountLook::signOut() {
  if (!adapter() || busy()) return;
  adapter()->run([](AppModel& m) { return m.signOut(); });
}

void AccountLook::finishSetup() {
  if (!adapter() || busy()) return;
  adapter()->run([](AppModel& m) { return m.ensureProvisioned(); });
}

void AccountLook::open(const std::string& url) {
  // `AccountLinks` gives an empty address when the site host is empty; the click then opens
  // nothing and emits nothing.
  if (url.empty()) return;
  if (adapter() && adapter()->model().environment().actions) Platform::open(adapter()->model().environment(), url);
  Q_EMIT opened(q(url));
}

void AccountLook::openHelp() { open(AccountLinks::supportMail(supportAddress().toStdString())); }

void AccountLook::openPrivacy() { open(AccountLinks::privacy(signinscreens::siteHost())); }

void AccountLook::openTerms() { open(AccountLinks::terms(signinscreens::siteHost())); }

void AccountLook::showProtection() {
  if (adapter()) adapter()->setTab(ModelAdapter::Protection);
}

void AccountLook::deleteAccount() {
  if (adapter()) adapter()->model().setNotice(AppModel::Notice::deleteAccount());
}

void AccountLook::askReset() {
  if (showReset_) return;
  showReset_ = true;
  resetError_.clear();
  Q_EMIT resetChanged();
}

void AccountLook::cancelReset() {
  // The page's close control stays usable while resetting: the reset goes on without the page.
  if (!showReset_) return;
  showReset_ = false;
  Q_EMIT resetChanged();
}

void AccountLook::confirmReset() {
  // `resetting_` stays set after `cancelReset`, so a confirmation reopened during a reset cannot
  // start a second one.
  if (!adapter() || resetting_) return;
  resetting_ = true;
  resetError_.clear();
  Q_EMIT resetChanged();
  // The reset can outlast this object. The guarded pointer turns null on destruction, and the
  // report is then dropped instead of reaching a dead page.
  QPointer<AccountLook> self(this);
  adapter()->run([self](AppModel& m) {
    return resetAndReport(m, [self](std::optional<std::string> error) {
      if (self) self->resetEnded(std::move(error));
    });
  });
}

void AccountLook::resetEnded(std::optional<std::string> error) {
  // A reset that relaunches ends this process. One that could not erase everything is told by the
  // model's notice (the sign-out has taken this page away by then): the confirmation goes, and a
  // page that shows again later starts without it.
  if (!error) return;
  resetting_ = false;
  showReset_ = false;
  resetError_.clear();
  Q_EMIT resetChanged();
}

void AccountLook::pageGone() {
  // A running reset keeps its confirmation here, since `resetEnded` closes it if the reset fails.
  if (resetting_ || !showReset_) return;
  showReset_ = false;
  resetError_.clear();
  Q_EMIT resetChanged();
}

}  // namespace wren::ui
