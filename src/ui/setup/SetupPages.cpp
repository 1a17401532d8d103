/*
 * Decides the wording, status, picture and buttons of each set-up page from plain values, keeping
 * no state. A page function fills one Frame, and its run and later fields merely name an Action
 * that the caller has to carry out, so nothing here moves a file or opens a window. The other
 * functions supply the instruction lists, the step dots with their label, the picture descriptions
 * and the support mail link.
 */
#include "ui/setup/SetupPages.h"

#include <algorithm>

#include "core/text/Fill.h"
#include "core/text/TextLookup.h"

namespace wren::ui::SetupPages {

namespace {

using Ext = DirectSetup::Extension;
using Cfg = DirectSetup::Configuration;

constexpr const char* kAllowTitle = "Allow Wren VPN on this computer";

}  // namespace

Frame movePage(DirectSetup::Move move, bool installedElsewhere, bool installedIsOlder) {
  Frame f;
  f.art = Art::move;
  // Failure is tested before the installed copy is considered, so both situations get the same
  // manual instructions. The button then shows the file instead of trying the move again.
  if (move == DirectSetup::Move::failed) {
    f.title = "Move Wren VPN to ~/Applications";
    f.message = "Move the Wren VPN file into ~/Applications in Files, then open it from there.";
    f.action = "Show in Files";
    f.run = Action::showInFileManager;
    return f;
  }
  const bool moving = move == DirectSetup::Move::moving;
  f.busy = moving;
  // All the wordings below lead to this one action. Whether the installed copy is replaced or this
  // one goes to the Trash is only announced here, not decided.
  f.run = Action::moveToApplications;
  if (!installedElsewhere) {
    f.title = "Move Wren VPN to ~/Applications";
    f.message = "Wren VPN works from ~/Applications, your applications folder.";
    f.action = moving ? "Moving\u2026" : "Move to ~/Applications";
    f.accessory = Accessory::firstLaunchNote;
  } else {
    f.title = "Wren VPN is already in ~/Applications";
    f.message = installedIsOlder ? "This copy is newer. It replaces the one in ~/Applications."
                                 : "Use the copy in ~/Applications. This one goes to the Trash.";
    f.action = moving ? "Moving\u2026" : (installedIsOlder ? "Update Wren VPN" : "Use the installed copy");
  }
  return f;
}

// The order of the tests sets the priority: failed, then restart, then the short confirmation,
// then the ordinary page. With ext failed and allowed true, for example, the page still offers
// "Try again".
Frame allowPage(DirectSetup::Extension ext, bool cameBackStillOff, bool allowed) {
  Frame f;
  f.reserveStatus = true;
  if (ext == Ext::failed) {
    f.title = "Wren VPN couldn\u2019t be turned on";
    f.message = "Try again. If it keeps happening, restart your computer.";
    f.action = "Try again";
    f.run = Action::retryActivation;
    f.later = Action::deferSetup;
    f.art = Art::settings;
    return f;
  }
  if (ext == Ext::restart) {
    f.title = "Restart your computer to finish";
    f.message = "Wren VPN will be ready after a restart.";
    f.action = "OK";
    // Nothing more can be done before the restart, so the main button itself defers the set-up,
    // and no separate "Later" is named.
    f.run = Action::deferSetup;
    f.art = Art::settingsFinished;
    return f;
  }
  f.title = kAllowTitle;
  f.message = allowMessage;
  // The confirmation form keeps the title and message of the ordinary page, so only the status,
  // button, accessory and picture differ between them.
  if (allowed) {
    f.status = Status::done;
    f.statusText = "Wren VPN is allowed";
    f.action = "Continue";
    f.accessory = Accessory::steps;
    f.art = Art::settingsFinished;
    return f;
  }
  f.action = allowAction;
  f.run = Action::openSystemSettings;
  f.later = Action::deferSetup;
  f.accessory = Accessory::stepsAndHelp;
  f.art = Art::settings;
  // Being on is tested before cameBackStillOff, so a flag left from an earlier return can't claim
  // that the service is off. This choice affects the status line only; button and picture stay as
  // set above.
  if (ext == Ext::on) {
    f.status = Status::done;
    f.statusText = "Wren VPN is allowed";
  } else if (cameBackStillOff) {
    f.status = Status::note;
    f.statusText = "Wren VPN is still off.";
  } else {
    f.status = Status::waiting;
    f.statusText = "Waiting for you to allow Wren VPN";
  }
  return f;
}

Frame configurationPage(DirectSetup::Configuration configuration, bool hasTouchID) {
  Frame f;
  const bool asking = configuration == Cfg::asking;
  // A refusal by the user and a failure of the system are treated alike: the same note and a
  // button to try again.
  const bool failed = configuration == Cfg::refused || configuration == Cfg::failed;
  f.title = "Allow VPN configuration";
  f.message = hasTouchID ? "Linux will ask to add the VPN configuration for Wren VPN. Touch the fingerprint reader, "
                           "then click Authenticate."
                         : "Linux will ask to add the VPN configuration for Wren VPN. Enter your computer password, "
                           "then click Authenticate.";
  if (asking) {
    f.status = Status::waiting;
    f.statusText = "Waiting for Linux";
  } else if (failed) {
    f.status = Status::note;
    f.statusText = "Linux didn\u2019t add it. You can try again.";
  }
  // Set in every state, including the one before the first request, which has no status text.
  f.reserveStatus = true;
  f.action = failed ? "Try again" : "Continue";
  f.run = Action::installConfiguration;
  // Makes SetupPageLook::run() return early, so the system isn't asked a second time while its
  // dialog is open.
  f.busy = asking;
  f.art = Art::configuration;
  return f;
}

Frame readyPage() {
  Frame f;
  f.title = "You\u2019re all set";
  f.message = "Wren VPN is ready on this computer.";
  f.action = "Connect";
  f.run = Action::finishAndConnect;
  // "Later" finishes the set-up here too; unlike on the allow page, it doesn't defer it.
  f.later = Action::finish;
  f.accessory = Accessory::openAtLogin;
  f.art = Art::ready;
  return f;
}

// What the user approves here is the system's authentication dialog for installing the VPN service;
// it looks the same whatever the desktop's version, so every guide gives the same steps.
std::vector<std::string> shortSteps(ExtensionSettingsGuide) { return {"Enter your password", "Click Authenticate"}; }

// The long form of shortSteps(), in the same order. The first entry quotes the label of a button,
// so a change to that label has to be made here as well.
std::vector<std::string> guideSteps(ExtensionSettingsGuide) {
  return {"Click \u201CShow the password prompt\u201D. Your system opens a window titled \u201CAuthentication "
          "Required\u201D; it may be behind this one.",
          "Enter the password you sign in to this computer with, or touch the fingerprint reader if the window "
          "asks for it.",
          "Click Authenticate. The VPN service is installed and starts."};
}

std::string supportMailLink(const std::string& address) {
  // The address comes from the build's settings; only a plain local@domain goes into the link, so
  // nothing in it can add headers or recipients.
  const auto at = address.find('@');
  // Exactly one @ with something on both sides is required. For "a@" the position is 1 and the
  // size 2, so at + 1 equals the size and the result is empty.
  if (address.empty() || at == std::string::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string::npos)
    return {};
  // In a mailto link "?" begins the headers, "," separates recipients and "%" can encode either,
  // so none of them is in the list. The explicit ASCII ranges don't depend on the locale and
  // reject every byte of a non-ASCII letter.
  const bool plain = std::all_of(address.begin(), address.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '+' || c == '@';
  });
  if (!plain) return {};
  // The subject is already percent-encoded, with %20 for each space; new wording must be encoded
  // the same way.
  return "mailto:" + address + "?subject=Wren%20VPN%20Linux%20set-up";
}

// Passed means a smaller enum value, so the values of Step must rise in the order the steps are
// shown. With a current value of 2, the dots for 0 and 1 are passed, 2 is current and later ones
// are neither.
std::vector<Dot> dots(DirectSetup::Step current) {
  std::vector<Dot> out;
  for (auto step : DirectSetup::allSteps)
    out.push_back({step == current, static_cast<int>(step) < static_cast<int>(current)});
  return out;
}

// Counts from one while the enum counts from zero: value 2 among five steps gives "Step 3 of 5".
std::string dotsLabel(DirectSetup::Step current) {
  const std::string step = std::to_string(static_cast<int>(current) + 1);
  const std::string total = std::to_string(DirectSetup::allSteps.size());
  // The template is looked up with its placeholders still in it, since a text with the numbers
  // filled in would need an entry for each step.
  return wren::fill(L("Step {0} of {1}"), {step, total});
}

// The same answer for every guide, in line with the step lists above.
bool listForm(ExtensionSettingsGuide) { return true; }

std::string settingsArtLabel(ExtensionSettingsGuide) {
  return "In the system\u2019s authentication window, enter your password, then click Authenticate.";
}

// Chooses by the same flag as configurationPage(), so page and picture name the same way to
// authenticate; keep the two texts in step.
std::string configArtLabel(bool hasTouchID) {
  return hasTouchID ? "Linux asks to add the VPN configuration. Touch the fingerprint reader, then click Authenticate."
                    : "Linux asks to add the VPN configuration. Enter your password, then click Authenticate.";
}

}  // namespace wren::ui::SetupPages
