#pragma once
// Puts the app file where it belongs: `~/Applications` under a fixed name (the system's install
// prefix counts as in place too). It finds where the running copy really lives, copies it into place,
// checks the copy's signature (a copy that fails is removed, never started), quits and trashes older
// copies, and relaunches from the new place once this process has ended. At launch it moves older
// duplicates to the Trash.
//
// Every destructive step (trash, replace, remove) works only inside the chosen roots (the applications
// folder and the folder the app file was started from) and refuses links that lead out of them.
// Blocking throughout: run it off the main executor.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "app/mover/MoveResult.h"

namespace wren {

class AppMover {
 public:
  /// What an app file says about itself (from its signed manifest).
  struct AppFileInfo {
    std::string identifier;
    long long build = 0;
  };

  struct Options {
    /// `~/Applications`.
    std::filesystem::path applications;
    /// Where the system installs programs (e.g. /usr): a copy there is in place and never moved.
    std::vector<std::filesystem::path> installPrefixes;
    std::string preferredName = "Wren VPN.AppImage";
    std::string alternateName = "Wren VPN (Direct).AppImage";
    /// This app's identifier and build.
    std::string identifier;
    long long build = 0;
    /// The app file this process was started from (`runningAppFile()`).
    std::filesystem::path running;
    /// The home trash (`Trash::homeTrashDirectory()`).
    std::filesystem::path homeTrash;
    /// How long other copies get to quit before they are ended.
    std::chrono::milliseconds quitDeadline = std::chrono::seconds(5);
    std::chrono::milliseconds quitPoll = std::chrono::milliseconds(100);
  };

  struct System {
    /// The identifier and build an app file's manifest names; nothing when unreadable.
    std::function<std::optional<AppFileInfo>(const std::filesystem::path&)> info;
    /// The app file's signature checks out against the release key.
    std::function<bool(const std::filesystem::path&)> verify;
    /// Processes other than this one running the app file.
    std::function<std::vector<pid_t>(const std::filesystem::path&)> processesOf;
    /// The mount point of a read-only image (loop or FUSE) that holds the path; nothing for a folder.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> imageMount;
    /// One log line: level ("info", "default", "error") and text.
    std::function<void(const std::string&, const std::string&)> log;
    /// The read-only images mounted now (`imageMounts()` by default).
    std::function<std::vector<std::filesystem::path>()> mountedImages;
    /// Unmounts an image; false when it stays (`unmount()` by default).
    std::function<bool(const std::filesystem::path&)> unmountImage;
    /// `ProcessControl::startAfterExit` by default.
    std::function<bool(pid_t, const std::vector<std::string>&, const std::optional<std::vector<std::string>>&)>
        startAfterExit;
  };

  AppMover(Options options, System system);

  /// The app file this process runs from: `APPIMAGE` when the app-file runtime set it, else the
  /// executable.
  static std::filesystem::path runningAppFile();
  /// The read-only image (squashfs, iso9660, FUSE) mounted over `path`, from /proc/self/mountinfo.
  static std::optional<std::filesystem::path> imageMountOf(const std::filesystem::path& path,
                                                           const std::filesystem::path& mountinfo = "/proc/self/mountinfo");

  /// Every read-only image (loop or FUSE) mounted now, from /proc/self/mountinfo.
  static std::vector<std::filesystem::path> imageMounts(const std::filesystem::path& mountinfo = "/proc/self/mountinfo");
  /// The command that unmounts an image (fusermount, else umount); empty when neither is installed.
  static std::vector<std::string> unmountCommand(const std::filesystem::path& mountPoint);
  /// Runs `unmountCommand` and waits for it; true when it exits 0.
  static bool unmount(const std::filesystem::path& mountPoint);

  /// Where the app file belongs: the preferred name, or the alternate one when another app holds it.
  std::filesystem::path canonical() const;
  /// The running copy is in the applications folder (or below an install prefix).
  bool isInPlace() const;
  /// The installed copy at the canonical place, when this process runs from elsewhere.
  std::optional<std::filesystem::path> installedElsewhere() const;
  /// That copy carries an older build than this one.
  bool installedIsOlder() const;

  /// The whole move up to the relaunch.
  MoveResult run() const;
  /// Trashes `trash` (failures ignored), then starts a helper that waits for this process to end,
  /// unmounts `eject` and starts `target`; returns whether the helper started. The caller then quits.
  bool relaunch(const MoveRelaunch& how) const;
  /// At launch from the canonical place: duplicates with the same identifier and no newer build that
  /// are not running go to the Trash.
  void cleanUpDuplicates() const;
  /// At launch from the applications folder: images left mounted that hold a copy of this app are
  /// unmounted.
  void ejectLeftoverImages() const;

  /// Copies in the applications folder that carry our identifier, in name order.
  std::vector<std::filesystem::path> copiesInApplications() const;

 private:
  void log(const std::string& level, const std::string& line) const;
  std::optional<std::string> trash(const std::filesystem::path& item) const;
  void trashDuplicates(const std::filesystem::path& keep, const std::filesystem::path& except,
                       std::optional<long long> notNewerThan) const;
  long long buildOf(const std::filesystem::path& file) const;
  std::optional<std::string> identifierOf(const std::filesystem::path& file) const;

  Options o_;
  System s_;
};

}  // namespace wren
