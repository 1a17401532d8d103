#pragma once
// How this client names itself to what starts it again: the session's autostart entry and every
// relaunch (a language change, a reset). Inside an app file the executable lies in the runtime's
// temporary mount, which goes with the process: the client names its app file instead.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/LoginItem.h"

namespace wren::ui::SelfLaunch {

/// The file this client is started from: the app file where it runs as one (`APPIMAGE`), else its
/// executable.
std::filesystem::path file();

/// The session's "Open at login" entry of this client; nothing where no home is known.
std::optional<AutostartEntry> autostartEntry();

/// The command that starts this client again.
std::vector<std::string> relaunchCommand();

/// Starts this client again once this process has ended, so the new one finds the session's
/// instance name free (a copy started earlier would hand over to this one and end). False when that
/// could not be arranged; nothing is then started.
bool relaunchAfterExit();

}  // namespace wren::ui::SelfLaunch
