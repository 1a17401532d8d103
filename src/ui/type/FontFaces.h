#pragma once
// Registers the application's font files (the Inter and Inter Tight faces of the type scale) with the
// process's font database, so QML finds them by family.

#include <QStringList>
#include <filesystem>

namespace wren::ui {

class FontFaces {
 public:
  /// The file names the type scale needs, under the resources' fonts/ folder.
  static const QStringList& files();
  /// Adds every face of `directory`; returns the files that could not be added (missing or
  /// unreadable), empty when all were. GUI thread, after the application object exists.
  static QStringList registerAll(const std::filesystem::path& directory);
};

}  // namespace wren::ui
