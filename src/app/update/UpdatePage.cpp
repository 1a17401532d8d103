#include "app/update/UpdatePage.h"

#include <cmath>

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

std::string downloadingText(std::optional<double> fraction) {
  std::string text = "Downloading\u2026";
  if (!fraction) return text;
  // std::lround rounds halves away from zero.
  return text + " " + std::to_string(std::lround(*fraction * 100.0)) + "%";
}

Texts texts(const std::optional<std::string>& failure, bool retryable, bool installing,
            const std::optional<DirectUpdater::Phase>& phase, const std::string& version) {
  using Kind = DirectUpdater::Phase::Kind;
  Texts t;
  t.title = "A new version of Wren is ready";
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
    t.message = "Wren VPN " + version + " is ready to install. Wren checks it is ours before it opens.";
  }
  const bool working = installing || phase.has_value();
  if (failure) {
    t.primary = retryable ? "Try again" : "Download";
  } else {
    t.primary = working ? "Installing\u2026" : "Install update";
  }
  t.secondary = "Later";
  t.footnote = "Wren restarts by itself. The VPN reconnects after.";
  t.busy = working;
  return t;
}

Texts texts(const DirectUpdater& u) {
  return texts(u.failure(), u.retryable(), u.installing(), u.phase(), u.available() ? u.available()->version : "");
}

}  // namespace wren::UpdatePage
