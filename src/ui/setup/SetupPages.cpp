#include "ui/setup/SetupPages.h"

#include <algorithm>

namespace wren::ui::SetupPages {

namespace {

using Ext = DirectSetup::Extension;
using Cfg = DirectSetup::Configuration;

constexpr const char* kAllowTitle = "Allow Wren VPN on this computer";

}  // namespace

Frame movePage(DirectSetup::Move move, bool installedElsewhere, bool installedIsOlder) {
  Frame f;
  f.art = Art::move;
  if (move == DirectSetup::Move::failed) {
    f.title = "Move Wren VPN to Applications";
    f.message = "Drag Wren VPN into Applications, then open it from there.";
    f.action = "Show in Files";
    f.run = Action::showInFileManager;
    return f;
  }
  const bool moving = move == DirectSetup::Move::moving;
  f.busy = moving;
  f.run = Action::moveToApplications;
  if (!installedElsewhere) {
    f.title = "Move Wren VPN to Applications";
    f.message = "Wren VPN works from your applications folder.";
    f.action = moving ? "Moving\u2026" : "Move to Applications";
    f.accessory = Accessory::firstLaunchNote;
  } else {
    f.title = "Wren VPN is already in Applications";
    f.message = installedIsOlder ? "This copy is newer. It replaces the one in Applications."
                                 : "Use the copy in Applications. This one goes to the Trash.";
    f.action = moving ? "Moving\u2026" : (installedIsOlder ? "Update Wren VPN" : "Use the installed copy");
  }
  return f;
}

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
    f.run = Action::deferSetup;
    f.art = Art::settingsFinished;
    return f;
  }
  f.title = kAllowTitle;
  f.message = allowMessage;
  if (allowed) {
    f.status = Status::done;
    f.statusText = "Wren VPN is allowed";
    f.action = "Continue";
    f.accessory = Accessory::steps;
    f.art = Art::settingsFinished;
    return f;
  }
  f.action = "Open Settings";
  f.run = Action::openSystemSettings;
  f.later = Action::deferSetup;
  f.accessory = Accessory::stepsAndHelp;
  f.art = Art::settings;
  if (ext == Ext::on) {
    f.status = Status::done;
    f.statusText = "Wren VPN is allowed";
  } else if (cameBackStillOff) {
    f.status = Status::note;
    f.statusText = "Wren VPN is still off.";
  } else {
    f.status = Status::waiting;
    f.statusText = "Waiting for you to turn on Wren VPN";
  }
  return f;
}

Frame configurationPage(DirectSetup::Configuration configuration, bool hasTouchID) {
  Frame f;
  const bool asking = configuration == Cfg::asking;
  const bool failed = configuration == Cfg::refused || configuration == Cfg::failed;
  f.title = "Allow VPN configuration";
  f.message = hasTouchID
                  ? "Linux will ask to add the VPN configuration for Wren VPN. Click Allow, then use Touch ID."
                  : "Linux will ask to add the VPN configuration for Wren VPN. Click Allow, then enter your computer "
                    "password.";
  if (asking) {
    f.status = Status::waiting;
    f.statusText = "Waiting for Linux";
  } else if (failed) {
    f.status = Status::note;
    f.statusText = "Linux didn\u2019t add it. You can try again.";
  }
  f.reserveStatus = true;
  f.action = failed ? "Try again" : "Continue";
  f.run = Action::installConfiguration;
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
  f.later = Action::finish;
  f.accessory = Accessory::openAtLogin;
  f.art = Art::ready;
  return f;
}

std::vector<std::string> shortSteps(ExtensionSettingsGuide guide) {
  switch (guide) {
    case ExtensionSettingsGuide::privacySecurity:
      return {"Privacy & Security", "Click Allow"};
    case ExtensionSettingsGuide::networkExtensions:
      return {"Turn on Wren VPN", "Click Done"};
    case ExtensionSettingsGuide::generic:
      break;
  }
  return {"Open Settings", "Turn on Wren VPN"};
}

std::vector<std::string> guideSteps(ExtensionSettingsGuide guide) {
  switch (guide) {
    case ExtensionSettingsGuide::privacySecurity:
      return {"Open Settings, then Privacy & Security.",
              "Scroll down to the line about Wren VPN being blocked, then click Allow.",
              "Enter your computer password or use Touch ID."};
    case ExtensionSettingsGuide::networkExtensions:
      return {"Open Settings, then General, then Login Items & Extensions.",
              "Click the info button next to Network Extensions. If you see \u201CBy App\u201D and \u201CBy "
              "Category\u201D, choose By Category first.",
              "Turn on Wren VPN, then enter your computer password or use Touch ID.", "Click Done."};
    case ExtensionSettingsGuide::generic:
      break;
  }
  return {"Open Settings and search for \u201C" "Extensions\u201D.",
          "Find Network Extensions, or Wren VPN in the list of extensions.",
          "Turn on Wren VPN and confirm with your computer password or Touch ID."};
}

std::string supportMailLink(const std::string& address) {
  // The address comes from the build's settings; only a plain local@domain goes into the link, so
  // nothing in it can add headers or recipients.
  const auto at = address.find('@');
  if (address.empty() || at == std::string::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string::npos)
    return {};
  const bool plain = std::all_of(address.begin(), address.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '+' || c == '@';
  });
  if (!plain) return {};
  return "mailto:" + address + "?subject=Wren%20VPN%20Linux%20set-up";
}

std::vector<Dot> dots(DirectSetup::Step current) {
  std::vector<Dot> out;
  for (auto step : DirectSetup::allSteps)
    out.push_back({step == current, static_cast<int>(step) < static_cast<int>(current)});
  return out;
}

std::string dotsLabel(DirectSetup::Step current) {
  return "Step " + std::to_string(static_cast<int>(current) + 1) + " of " +
         std::to_string(DirectSetup::allSteps.size());
}

bool listForm(ExtensionSettingsGuide guide) { return guide != ExtensionSettingsGuide::privacySecurity; }
bool listTitled(ExtensionSettingsGuide guide) { return guide == ExtensionSettingsGuide::networkExtensions; }

std::string settingsArtLabel(ExtensionSettingsGuide guide) {
  return listForm(guide) ? "In Settings, turn on Wren VPN, then click Done."
                         : "In Settings, open Privacy & Security, then click Allow.";
}

std::string configArtLabel(bool hasTouchID) {
  return hasTouchID ? "Linux asks to add the VPN configuration. Click Allow, then use Touch ID."
                    : "Linux asks to add the VPN configuration. Click Allow, then enter your password.";
}

}  // namespace wren::ui::SetupPages
