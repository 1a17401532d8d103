#pragma once
// The keychain's back end where no Secret Service answers: one JSON object in a 0600 file inside a
// 0700 directory of the user's own, item name -> standard base64 of the bytes. This is the usual
// Linux form of a per-user secret without a keyring; it is not encryption.
//
// The app and the provider open the same file. Every read checks (one stat) whether the file
// changed since it was last read and re-reads it then; every change takes the lock file
// "keychain.lock" beside it, re-reads, and rewrites the whole file atomically, so neither process
// overwrites the other's items with a stale copy.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct stat;

#include "core/store/SecretStore.h"
#include "platform/fs/ReentrantFileLock.h"

namespace wren {

class FileSecretStore final : public SecretStore {
 public:
  /// Creates `directory` (and missing parents) with mode 0700, tightens an existing one of ours that
  /// others could enter, and refuses one that belongs to another user (every read and write then fails).
  /// Removes the temporary files a write killed mid-way left (under the lock, blocking while another
  /// writer holds it). Nothing is read yet; the first operation reads the file. A missing or
  /// malformed file counts as empty.
  FileSecretStore(std::filesystem::path directory, std::string name, SecretStoreReport report = {});
  ~FileSecretStore() override;

  /// The file.
  const std::filesystem::path& url() const { return url_; }
  /// The inter-process lock that every change takes; a caller may hold it across a read and a
  /// write (it is re-entrant on one thread).
  fs::ReentrantFileLock& lock() { return lock_; }
  /// False when the directory was refused or could not be made.
  bool usable() const { return usable_; }
  /// Why the directory is not usable (the folder and the system's reason); nothing while usable.
  const std::optional<std::string>& problem() const { return problem_; }

  /// The decoded bytes of `name`; nothing when missing, not valid base64 or unreadable.
  std::optional<Bytes> get(std::string_view name);
  /// Stores (`bytes` present) or removes the name and rewrites the file. False when the file could
  /// not be written: memory and disk then both keep the old contents.
  bool set(std::string_view name, std::optional<ByteView> bytes);

  Read read(std::string_view name) override;
  bool write(std::string_view name, ByteView bytes) override;
  bool remove(std::span<const std::string_view> names) override;
  /// Rewrites the file as "{}", foreign names included: the whole file is this system's own; also
  /// removes the temporary files of killed writes.
  bool eraseAll() override;

 private:
  using Items = std::map<std::string, std::string, std::less<>>;
  struct Identity {
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Identity&) const = default;
  };
  enum class FileState { unread, absent, loaded, unreadable };

  static Identity identityOf(const struct ::stat& s);
  void refreshLocked();
  /// Removes what killed writes left beside the file; the caller holds `lock_`.
  void sweepTemporariesLocked();
  /// Applies `edit` to a fresh copy of the items under both locks and rewrites the file when the
  /// items changed (or always, with `always`).
  template <typename F>
  bool change(std::string_view what, bool always, F&& edit);

  std::filesystem::path directory_;
  std::filesystem::path url_;
  SecretStoreReport report_;
  fs::ReentrantFileLock lock_;
  bool usable_ = false;
  std::optional<std::string> problem_;

  std::mutex stateMutex_;  // guards the members below; never held while taking lock_
  Items items_;
  FileState state_ = FileState::unread;
  Identity identity_;
};

}  // namespace wren
