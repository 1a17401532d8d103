#pragma once
// Starts the application of an installed desktop entry (a settings program, say) the way the
// desktop does: the entry's file is looked up in the XDG data folders' "applications" folders and
// handed to GLib's launcher (`gio launch`), else GTK's (`gtk-launch`), each started from an argument
// vector, never through a shell.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wren {

class DesktopEntry {
 public:
  /// The entry's file for an id like "gnome-network-panel.desktop": $XDG_DATA_HOME/applications
  /// (default ~/.local/share), then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share);
  /// nothing when no folder holds it or the id is no plain file name.
  static std::optional<std::filesystem::path> locate(const std::string& id);

  /// Launches the entry and waits up to `settle` for the launcher's answer: true when it ended with
  /// status 0 or still runs then (it stays with what it started); false when the entry is not
  /// installed or no launcher started it. Blocking. `launchers`: the programs tried in turn, each
  /// given the entry's file (gio's form) or its name without ".desktop" (gtk-launch's form).
  static bool launch(const std::string& id, std::chrono::milliseconds settle);
  struct Launcher {
    std::vector<std::string> command;  ///< the program and its first arguments
    bool byName = false;               ///< given the entry's name, not its file
  };
  static bool launch(const std::string& id, std::chrono::milliseconds settle, const std::vector<Launcher>& launchers);
};

}  // namespace wren
