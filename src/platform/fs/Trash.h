#pragma once
// Moving files to the Trash the way freedesktop.org desktops lay it out: the item goes into the
// `files` folder of a trash on its own volume (the home trash, else `$topdir/.Trash/$uid` or
// `$topdir/.Trash-$uid`), beside an `info/<name>.trashinfo` entry with its original path and the time
// of deletion, created first and exclusively so that two trashers never take the same name.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wren {

class Trash {
 public:
  /// `homeTrash`: the home trash (normally `$XDG_DATA_HOME/Trash`, see `homeTrashDirectory`).
  /// `roots`: the only folders whose items may be trashed; empty allows none.
  Trash(std::filesystem::path homeTrash, std::vector<std::filesystem::path> roots);
  /// `$XDG_DATA_HOME/Trash`, else `$HOME/.local/share/Trash`; nothing when neither is set.
  static std::optional<std::filesystem::path> homeTrashDirectory();

  /// Moves `item` to the trash of its volume. Nothing on success, else why not. Refused: an item
  /// outside the roots (after resolving its folder's links), an item that is a link leading out of them,
  /// and a root itself.
  std::optional<std::string> moveToTrash(const std::filesystem::path& item) const;
  /// Whether `path` lies strictly inside one of the roots, its folder's links resolved.
  bool insideRoots(const std::filesystem::path& path) const;

  /// The `.trashinfo` text for an item (Path percent-encoded, as file managers read it).
  static std::string infoText(const std::string& path, const std::string& deletionDate);

 private:
  std::filesystem::path home_;
  std::vector<std::filesystem::path> roots_;
};

}  // namespace wren
