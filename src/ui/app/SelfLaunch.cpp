/*
 * Derives both the autostart entry and the relaunch command from `file`, so they name the same
 * program. A relaunch passes this process's id along as the one to wait for, and an empty path
 * refuses it.
 */
#include "ui/app/SelfLaunch.h"

#include <unistd.h>

#include "app/mover/AppMover.h"
#include "platform/process/ProcessControl.h"

namespace wren::ui::SelfLaunch {

std::filesystem::path file() { return AppMover::runningAppFile(); }

std::optional<AutostartEntry> autostartEntry() {
  auto entry = AutostartEntry::defaultFile("wren");
  if (!entry) return std::nullopt;
  return AutostartEntry(*entry, "Wren", file());
}

std::vector<std::string> relaunchCommand() { return {file().string()}; }

bool relaunchAfterExit() {
  auto command = relaunchCommand();
  if (command.front().empty()) return false;
  return ProcessControl::startAfterExit(::getpid(), command);
}

}  // namespace wren::ui::SelfLaunch
