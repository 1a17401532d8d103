/*
 * Holds the sign-in state that others write and turns it into what the views show. Derived values
 * are not cached: each read computes them from the fields through the `signinscreens` functions,
 * and one `changed` signal tells QML to read them again. User actions change no state here; they
 * only emit requests, and the new state comes back through the setters.
 */
#include "SignInLook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "app/signin/SignInScreens.h"
#include "core/platform/Platform.h"
#include "core/records/PublicLocation.h"

namespace wren::ui {

namespace s = wren::signinscreens;

namespace {

// The views use an empty string for "none", while the screen functions take a missing value; this
// bridges the two for the failure text.
std::optional<std::string> optionalText(const QString& v) {
  if (v.isEmpty()) return std::nullopt;
  return v.toStdString();
}

}  // namespace

SignInLook::SignInLook(QObject* parent) : QObject(parent) {}

// As in the other setters except `setLocations`, an equal value returns early, so a binding that
// writes back what it just read does not set off another round of `changed`.
void SignInLook::setBusy(bool v) {
  if (busy_ == v) return;
  busy_ = v;
  Q_EMIT changed();
}
void SignInLook::setPending(bool v) {
  if (pending_ == v) return;
  pending_ = v;
  Q_EMIT changed();
}
void SignInLook::setFailure(const QString& v) {
  if (failure_ == v) return;
  failure_ = v;
  Q_EMIT changed();
}
void SignInLook::setByHand(bool v) {
  if (byHand_ == v) return;
  byHand_ = v;
  Q_EMIT changed();
}
void SignInLook::setPageAddress(const QString& v) {
  if (pageAddress_ == v) return;
  pageAddress_ = v;
  Q_EMIT changed();
}
void SignInLook::setUserCode(const QString& v) {
  if (userCode_ == v) return;
  userCode_ = v;
  Q_EMIT changed();
}
void SignInLook::setTitled(bool v) {
  if (titled_ == v) return;
  titled_ = v;
  Q_EMIT changed();
}
void SignInLook::setTitle(const QString& v) {
  if (title_ == v) return;
  title_ = v;
  Q_EMIT changed();
}
void SignInLook::setCloseable(bool v) {
  if (closeable_ == v) return;
  closeable_ = v;
  Q_EMIT changed();
}
// There is no comparison here: setting an equal list still emits, and the pins are computed again.
void SignInLook::setLocations(const QVariantList& v) {
  locations_ = v;
  Q_EMIT locationsChanged();
}

// Placed when the map reads them: a signed-in start never shows the sign-in map.
QVariantList SignInLook::pins() const {
  std::vector<PublicLocation> places;
  for (const auto& item : locations_) {
    auto m = item.toMap();
    PublicLocation p;
    // A missing key yields an invalid QVariant, whose string is empty, so an incomplete entry
    // still reaches the placement code, with an empty name or country.
    p.name = m.value(QStringLiteral("name")).toString().toStdString();
    p.country = m.value(QStringLiteral("country")).toString().toStdString();
    places.push_back(std::move(p));
  }
  QVariantList pins;
  for (const auto& pin : s::pins(places)) {
    pins.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(pin.id)},
                            {QStringLiteral("x"), pin.x},
                            {QStringLiteral("y"), pin.y},
                            {QStringLiteral("label"), QString()}});
  }
  return pins;
}

// This and the next three getters pass the same three inputs to `s::buttons`, so for one state
// they always describe the same outcome. A new rule belongs in that function, not in a single
// getter.
bool SignInLook::signInEnabled() const { return s::buttons(busy_, pending_, optionalText(failure_)).enabled; }
bool SignInLook::spinner() const { return s::buttons(busy_, pending_, optionalText(failure_)).spinner; }
bool SignInLook::failureShown() const { return s::buttons(busy_, pending_, optionalText(failure_)).failure.has_value(); }
bool SignInLook::waitingCard() const { return s::buttons(busy_, pending_, optionalText(failure_)).waitingCard; }

// `titled_` decides, not the text: with `titled_` true and an empty `title_`, `s::words` receives
// an empty string rather than no title. `pageSubtitle` must make the same choice, or title and
// subtitle could come from different forms of the page.
QString SignInLook::pageTitle() const {
  return QString::fromStdString(s::words(titled_ ? std::optional<std::string>(title_.toStdString()) : std::nullopt).title);
}
QString SignInLook::pageSubtitle() const {
  return QString::fromStdString(
      s::words(titled_ ? std::optional<std::string>(title_.toStdString()) : std::nullopt).subtitle);
}

double SignInLook::panelWidth(double pageWidth) { return s::panelWidth(pageWidth); }
double SignInLook::heroHeight(double visibleHeight) { return s::heroHeight(visibleHeight); }
double SignInLook::heroGap(double visibleHeight) { return s::heroGap(visibleHeight); }
bool SignInLook::phoneLayout(double visibleWidth) { return s::phoneLayout(visibleWidth); }

// Checked again here because QML can invoke this whatever the button shows; a second call once the
// state disables sign-in emits nothing.
void SignInLook::start() {
  if (signInEnabled()) Q_EMIT startRequested();
}
void SignInLook::cancel() {
  if (pending_) Q_EMIT cancelRequested();
}
void SignInLook::reopen() {
  if (pending_) Q_EMIT reopenRequested();
}
// Unlike `escape`, this asks to close whatever `closeable_` holds.
void SignInLook::close() { Q_EMIT closeRequested(); }

void SignInLook::escape() {
  switch (s::escape(pending_, closeable_)) {
    case s::Escape::cancelSignIn:
      Q_EMIT cancelRequested();
      break;
    case s::Escape::close:
      Q_EMIT closeRequested();
      break;
    case s::Escape::nothing:
      break;
  }
}

QString SignInLook::termsUrl() const { return QString::fromStdString(s::legalLinks(s::siteHost()).terms); }
QString SignInLook::privacyUrl() const { return QString::fromStdString(s::legalLinks(s::siteHost()).privacy); }

void SignInLook::copyAddress() {
  if (pageAddress_.isEmpty()) return;
  // The clipboard needs a QGuiApplication. In a process with only a QCoreApplication the copy is
  // skipped, yet `addressCopied` is still emitted below.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(pageAddress_, QClipboard::Clipboard);
  }
  Q_EMIT addressCopied(pageAddress_);
}

void SignInLook::openLink(const QString& url) {
  // The owner of the desktop actions (the composition root) opens it, through the environment's
  // checked `Platform::open`; tools and tests only record it.
  Q_EMIT linkOpened(url);
}

}  // namespace wren::ui
