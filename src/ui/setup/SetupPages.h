#pragma once
// What each set-up page shows for the set-up model's state: title, message, status line, main button,
// "Later", the extra view and the picture. The texts are English; the frame looks them up when drawn.
// Platform words are written with this system's own words at the source.

#include <string>
#include <vector>

#include "app/setup/DirectSetup.h"
#include "core/setup/ExtensionApproval.h"

namespace wren::ui::SetupPages {

enum class Status { none, waiting, done, note };
/// The extra view between the message and the status line.
enum class Accessory { none, firstLaunchNote, steps, stepsAndHelp, openAtLogin };
enum class Art { move, settings, settingsFinished, configuration, ready };
/// What the main button and "Later" ask of the set-up model.
enum class Action {
  none,
  showInFileManager,
  moveToApplications,
  retryActivation,
  openSystemSettings,
  deferSetup,
  installConfiguration,
  finishAndConnect,
  finish
};

struct Frame {
  std::string title;
  std::string message;
  Status status = Status::none;
  std::string statusText;
  bool reserveStatus = false;
  std::string action;
  Action run = Action::none;
  bool busy = false;
  /// "Later" shows and does this (none: no "Later").
  Action later = Action::none;
  Accessory accessory = Accessory::none;
  Art art = Art::move;
};

Frame movePage(DirectSetup::Move move, bool installedElsewhere, bool installedIsOlder);
/// `allowed`: the overlay's short confirmation after the service turned on.
Frame allowPage(DirectSetup::Extension ext, bool cameBackStillOff, bool allowed);
Frame configurationPage(DirectSetup::Configuration configuration, bool hasTouchID);
Frame readyPage();

/// The message of the allow page.
inline constexpr const char* allowMessage =
    "Linux asks for your password once before Wren VPN can install its VPN service.";
/// The allow page's main button: it asks for the activation, which brings up the system's
/// authentication dialog.
inline constexpr const char* allowAction = "Show the password prompt";
/// The two short numbered steps under the allow page's message (the same for every guide).
std::vector<std::string> shortSteps(ExtensionSettingsGuide guide);
/// The help page's numbered instructions.
std::vector<std::string> guideSteps(ExtensionSettingsGuide guide);
/// "mailto:" the address with the help page's subject; empty when the address cannot make one.
std::string supportMailLink(const std::string& address);

/// The step dots: one per step, in order.
struct Dot {
  bool current = false;
  /// Before the current step.
  bool passed = false;
  friend bool operator==(const Dot&, const Dot&) = default;
};
std::vector<Dot> dots(DirectSetup::Step current);
/// "Step {0} of {1}" looked up, then filled with the current step's number and the count of steps.
std::string dotsLabel(DirectSetup::Step current);

/// The settings picture's single-window timing: the system's authentication window, for every guide.
bool listForm(ExtensionSettingsGuide guide);
/// The picture's accessibility label.
std::string settingsArtLabel(ExtensionSettingsGuide guide);
std::string configArtLabel(bool hasTouchID);

}  // namespace wren::ui::SetupPages
