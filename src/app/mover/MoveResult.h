#pragma once
// The outcome of moving the app file into place.

#include <filesystem>
#include <optional>

namespace wren {

struct MoveRelaunch {
  /// The app file to start.
  std::filesystem::path target;
  /// The old copy to move to the Trash once this process quits; nothing when it stays.
  std::optional<std::filesystem::path> original;
  /// The mounted image the app ran from, to detach; nothing when it ran from a folder.
  std::optional<std::filesystem::path> eject;
  friend bool operator==(const MoveRelaunch&, const MoveRelaunch&) = default;
};

/// A relaunch, or nothing when the move failed.
using MoveResult = std::optional<MoveRelaunch>;

}  // namespace wren
