#pragma once
// The snapshot tool's output folder, kept private: by default a folder of the user's runtime
// directory (or a fresh temporary one), made 0700; a folder the user names is made with its parents
// when missing. A folder that is a symbolic link, not a directory or not the user's own is refused;
// the path is taken with its "." steps and trailing slashes removed, so "<dir>/link/" is the link.
// Each file is written to a new temporary name in the folder, opened without following links and
// only if it does not exist, mode 0600, then renamed over the final name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/snapshot/SnapshotPlan.h"

namespace wren::ui::Snapshot {

class Folder {
 public:
  enum class Refusal { none, cannotMake, link, notDirectory, foreign };

  /// Opens the folder WREN_SNAPSHOT_DIR names, or the default one. Never throws; a refused folder
  /// writes nothing (`refusal()` says why).
  static Folder open(const EnvReader& env);
  /// Opens `path`, made with its parents (the last one 0700) when missing. `path()` is then `path`
  /// normalised (no "." steps, ".." steps taken lexically, no trailing slash).
  static Folder openPath(const std::string& path);

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  const std::string& path() const { return path_; }
  Refusal refusal() const { return refusal_; }
  bool usable() const { return fd_ >= 0; }

  /// Writes `bytes` to `name` in the folder (replacing a file of that name). False when the folder
  /// is refused, `name` is not a plain file name (empty, "." or "..", or holding "/"), or a step
  /// failed; a failed write leaves no temporary file behind.
  bool write(std::string_view name, std::string_view bytes) const;
  /// Whether `name` is a regular file in the folder.
  bool holds(std::string_view name) const;

 private:
  Folder(std::string path, int fd, Refusal refusal) : path_(std::move(path)), fd_(fd), refusal_(refusal) {}
  std::string path_;
  int fd_ = -1;
  Refusal refusal_ = Refusal::none;
};

std::string_view describe(Folder::Refusal refusal);

}  // namespace wren::ui::Snapshot
