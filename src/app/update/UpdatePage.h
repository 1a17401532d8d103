#pragma once
// The rules of the set-up and update overlay that are not drawing: what covers the main window, and
// the update page's texts and button state. Fixed texts are English keys the page looks up when drawn;
// a text with a value in it is looked up here as its template and then filled.

#include <optional>
#include <string>

#include "app/setup/DirectSetup.h"
#include "app/update/DirectUpdater.h"

namespace wren {

namespace UpdatePage {

/// What covers the window, from the first rule that holds.
enum class Cover { allowedConfirmation, setupPage, signInDots, updatePage, nothing };

struct CoverInputs {
  bool justAllowed = false;
  /// `DirectSetup::showsPage` for the user's sign-in state.
  bool setupShowsPage = false;
  DirectSetup::Step step = DirectSetup::Step::move;
  /// A notice or the privacy disclosure is up.
  bool appPageUp = false;
  bool setupFinished = false;
  bool pendingAction = false;
  /// The updater wants its page and a release is available.
  bool updateWanted = false;
};

Cover cover(const CoverInputs& in);

struct Texts {
  std::string title;
  std::string message;
  std::string primary;
  std::string secondary;
  std::string footnote;
  /// Both buttons disabled.
  bool busy = false;
};

/// How the app was installed, and what the last opening of the download page left to copy.
struct Install {
  /// Installed by the package manager, which updates it: the page opens the download page.
  bool packageManaged = false;
  /// The address no opener took; empty for none.
  std::string unopenedLink;
};

/// The update page for the updater's state and the available release's version.
Texts texts(const std::optional<std::string>& failure, bool retryable, bool installing,
            const std::optional<DirectUpdater::Phase>& phase, const std::string& version, const Install& install = {});
Texts texts(const DirectUpdater& updater);

/// "Downloading…" and, with a fraction, the percentage rounded half away from zero
/// ("Downloading… {0}%", looked up and filled).
std::string downloadingText(std::optional<double> fraction);

/// The text no opener took an address: "… {0}" looked up and filled with `link`.
std::string unopenedText(const std::string& link);

}  // namespace UpdatePage

}  // namespace wren
