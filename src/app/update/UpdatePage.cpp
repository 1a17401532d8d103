#include "app/update/UpdatePage.h"

#include <cmath>

#include "core/text/TextLookup.h"

namespace wren::UpdatePage {

Cover cover(const CoverInputs& in) {
  if (in.justAllowed) return Cover::allowedConfirmation;
  // The move page covers even a notice; the other set-up pages wait for it.
  if (in.setupShowsPage && (in.step == DirectSetup::Step::move || !in.appPageUp)) return Cover::setupPage;
  if (in.step == DirectSetup::Step::signIn && !in.setupFinished && !in.appPageUp && !in.pendingAction)
    return Cover::signInDots;
  if (in.updateWanted) return Cover::updatePage;
  return Cover::nothing;
}

namespace {

std::string filledTemplate(std::string text, const std::string& value) {
  if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

}  // namespace

std::string downloadingText(std::optional<double> fraction) {
  if (!fraction) return "Downloading\u2026";
  // std::lround rounds halves away from zero.
  return filledTemplate(L("Downloading\u2026 {0}%"), std::to_string(std::lround(*fraction * 100.0)));
}

std::string unopenedText(const std::string& link) {
  return filledTemplate(L("No browser opened. Copy this address into one to get the update: {0}"), link);
}

Texts texts(const std::optional<std::string>& failure, bool retryable, bool installing,
            const std::optional<DirectUpdater::Phase>& phase, const std::string& version, const Install& install) {
  using Kind = DirectUpdater::Phase::Kind;
  Texts t;
  t.title = "A new version of Wren is ready";
  t.secondary = "Later";
  if (install.packageManaged) {
    // The package manager updates this install: the page says so and opens the download page; it
    // never offers the app file, nor a restart it cannot make.
    t.message = install.unopenedLink.empty()
                    ? filledTemplate(L("Wren VPN {0} is available. The download page opens in your browser; "
                                       "update Wren there or with your package manager."),
                                     version)
                    : unopenedText(install.unopenedLink);
    t.primary = "Open download page";
    t.footnote = "Wren keeps running until you install the update.";
    return t;
  }
  if (failure) {
    t.message = *failure;
  } else if (phase) {
    switch (phase->kind) {
      case Kind::downloading: t.message = downloadingText(phase->fraction); break;
      case Kind::connecting: t.message = "Connecting\u2026"; break;
      case Kind::checking: t.message = "Checking the download\u2026"; break;
      case Kind::installing: t.message = "Installing\u2026"; break;
    }
  } else {
    t.message = filledTemplate(L("Wren VPN {0} is ready to install. Wren checks it is ours before it opens."), version);
  }
  // A failed install's "Download" opens the download page: an address no opener took is shown to copy.
  if (failure && !retryable && !install.unopenedLink.empty()) t.message = unopenedText(install.unopenedLink);
  const bool working = installing || phase.has_value();
  if (failure) {
    t.primary = retryable ? "Try again" : "Download";
  } else {
    t.primary = working ? "Installing\u2026" : "Install update";
  }
  t.footnote = "Wren restarts by itself. The VPN reconnects after.";
  t.busy = working;
  return t;
}

Texts texts(const DirectUpdater& u) {
  return texts(u.failure(), u.retryable(), u.installing(), u.phase(), u.available() ? u.available()->version : "",
               Install{.packageManaged = u.packageManaged(), .unopenedLink = u.unopenedLink().value_or("")});
}

}  // namespace wren::UpdatePage
