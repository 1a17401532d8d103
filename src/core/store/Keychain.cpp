/*
 * Maps keys to item names and passes reads and changes to one of two back ends, the Secret Service
 * or a JSON file. When the choice is left automatic, open() takes it from a marker file, else from
 * an existing JSON file, else from a probe on another thread, and records it. The result is held
 * as a shared future of a Backing, which pairs a store with a lock. Plain reads and writes go
 * straight to the store, while modifyNamed holds that lock across its read and write.
 */
#include "core/store/Keychain.h"

#include "platform/text/Ascii.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "core/store/FileSecretStore.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/ReentrantFileLock.h"
#include "platform/secrets/SecretServiceStore.h"

namespace wren {
namespace {

// rawValue() indexes this array with the key's enum value, so its order must match the enum's.
// Changing a name here makes items stored under the old one unreachable through the key.
constexpr std::array<std::string_view, Keychain::Key::count> kNames = {
#define WREN_KEYCHAIN_NAME(name, item) item,
    WREN_KEYCHAIN_ITEMS(WREN_KEYCHAIN_NAME)
#undef WREN_KEYCHAIN_NAME
};

constexpr std::string_view kFileName = "keychain.json";
constexpr std::string_view kLockName = "keychain.lock";
constexpr std::string_view kMarkerName = "keychain-backend";
constexpr std::string_view kMarkerSecretService = "secret-service";
constexpr std::string_view kMarkerFile = "file";

// The Secret Service seen through the keychain's own seam.
class SecretServiceBackend final : public SecretStore {
 public:
  explicit SecretServiceBackend(std::shared_ptr<SecretServiceStore> store) : store_(std::move(store)) {}

  // Keeps a failed lookup apart from a missing item: modifyNamed may create a missing item but
  // must not act on a failed read.
  Read read(std::string_view name) override {
    auto found = store_->lookup(name);
    switch (found.status) {
      case SecretServiceStore::Status::found:
        return {Read::Status::found, std::move(found.value)};
      case SecretServiceStore::Status::missing:
        return {Read::Status::missing, std::nullopt};
      case SecretServiceStore::Status::failed:
        break;
    }
    return {Read::Status::failed, std::nullopt};
  }
  // An item that already holds these bytes is left alone: the keyring rewrites and syncs its file
  // on every store, and a lookup costs it nothing on disk.
  bool write(std::string_view name, ByteView bytes) override {
    auto found = store_->lookup(name);
    if (found.status == SecretServiceStore::Status::found && std::ranges::equal(found.value, bytes)) return true;
    return store_->store(name, bytes);
  }
  bool remove(std::span<const std::string_view> names) override {
    bool ok = true;
    // clear() stands before `&& ok` so that a failure on one name doesn't skip the names after it.
    for (auto n : names) ok = store_->clear(n) && ok;
    return ok;
  }
  bool eraseAll() override { return store_->clearAll(); }

 private:
  std::shared_ptr<SecretServiceStore> store_;
};

template <std::size_t... I>
constexpr std::array<Keychain::Key, sizeof...(I)> allKeys(std::index_sequence<I...>) {
  return {Keychain::Key(static_cast<Keychain::Key::Value>(I))...};
}

// Nothing when the file cannot be opened. Extraction stops at white space, so "file\n" reads as
// "file"; an empty file gives an empty word, which matches neither back end.
std::optional<std::string> readMarker(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string word;
  in >> word;
  return word;
}

}  // namespace

const std::array<Keychain::Key, Keychain::Key::count> Keychain::Key::allCases =
    allKeys(std::make_index_sequence<Keychain::Key::count>{});

std::string_view Keychain::Key::rawValue() const {
  return kNames[value_];
}

std::optional<Keychain::Key> Keychain::Key::fromRawValue(std::string_view name) {
  for (std::size_t i = 0; i < count; ++i) {
    if (kNames[i] == name) return Key(static_cast<Value>(i));
  }
  return std::nullopt;
}

// A relative XDG_DATA_HOME is passed over, so "data" there with HOME=/home/u and prefix "p" gives
// /home/u/.local/share/p. The temporary directory serves only when HOME is also unset or empty.
std::filesystem::path Keychain::defaultDirectory(std::string_view prefix) {
  std::filesystem::path base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / std::string(prefix);
}

Keychain Keychain::open(Options options) {
  if (!options.report) options.report = reportToStderr;
  if (options.directory.empty()) options.directory = defaultDirectory(options.service);
  // Copied after the defaults are filled in, so a later erase finds the same directory and
  // reporter as this call.
  auto shared = std::make_shared<const Options>(options);
  const auto markerPath = options.directory / kMarkerName;

  // The file store also makes (and tightens) the directory that holds the lock and the marker.
  auto file = std::make_shared<FileSecretStore>(options.directory, std::string(kFileName), options.report);

  // The back end once chosen; `file` is the file store already made.
  auto make = [options, file](Backend chosen) {
    if (chosen != Backend::secretService) return fileBacking(file);
    auto ss = std::make_shared<SecretServiceStore>(
        SecretServiceStore::Options{options.service, options.bound, options.report});
    // This lock is its own object on the same "keychain.lock" path that the file store uses. The
    // Secret Service store doesn't take it; modifyNamed does.
    return Backing{std::make_shared<SecretServiceBackend>(std::move(ss)),
                   std::make_shared<fs::ReentrantFileLock>(options.directory / kLockName), true, std::nullopt};
  };
  auto remember = [options, file, markerPath](const std::optional<std::string>& marker, Backend chosen) {
    const std::string_view word = chosen == Backend::secretService ? kMarkerSecretService : kMarkerFile;
    // An unchanged choice costs no write. A missing marker compares unequal to both words, so the
    // first choice is recorded.
    if (marker == word) return;
    const std::string text = std::string(word) + '\n';
    if (file->usable() && !fs::writeFileAtomically(markerPath, text, 0600))
      options.report("keychain: cannot record the chosen back end in " + markerPath.string() + ": " +
                     std::strerror(errno));
  };

  std::shared_future<std::shared_ptr<const Backing>> backing;
  Backend chosen = options.backend;
  if (chosen == Backend::automatic) {
    // The marker outranks what is on disk: "secret-service" wins even when keychain.json exists.
    // Without a recognised marker, an existing keychain.json selects the file, so its items stay
    // reachable and no probe is run.
    auto marker = readMarker(markerPath);
    if (marker == kMarkerSecretService) {
      chosen = Backend::secretService;
    } else if (marker == kMarkerFile || std::filesystem::exists(file->url())) {
      chosen = Backend::file;
    } else {
      // The first run: the probe waits for the session bus and the keyring daemon (tens of
      // milliseconds, up to `bound`), so it runs beside the caller until an operation needs it.
      auto probeAndMake = [options, file, marker, make, remember] {
        const bool usable = options.probe
                                ? options.probe()
                                : SecretServiceStore({options.service, options.bound, options.report}).probe();
        const Backend found = usable ? Backend::secretService : Backend::file;
        if (found == Backend::file && file->usable()) {
          options.report("keychain: the Secret Service is not usable; items are kept in " + file->url().string());
        } else if (found == Backend::file) {
          options.report("keychain: the Secret Service is not usable, and nothing can be kept in a file either: " +
                         file->problem().value_or(file->url().parent_path().string()));
        }
        remember(marker, found);
        return std::make_shared<const Backing>(make(found));
      };
      // The launch policy forces a real thread; a deferred task would do the probe inside the
      // first operation instead. The last copy of this future to go waits for the task to finish.
      backing = std::async(std::launch::async, std::move(probeAndMake)).share();
    }
    // The probing task records its own result, so only a choice made without it is recorded here.
    if (!backing.valid()) remember(marker, chosen);
  }
  if (!backing.valid()) backing = ready(make(chosen));

  Keychain keychain(options.service, std::move(backing));
  keychain.report_ = options.report;
  keychain.origin_ = std::move(shared);
  return keychain;
}

Keychain::Keychain(std::string service, std::shared_future<std::shared_ptr<const Backing>> backing)
    : service_(std::move(service)), backing_(std::move(backing)) {}

// Wraps a finished Backing in a future that never waits, so that users of the keychain needn't
// know whether a probe took place.
std::shared_future<std::shared_ptr<const Keychain::Backing>> Keychain::ready(Backing backing) {
  std::promise<std::shared_ptr<const Backing>> now;
  now.set_value(std::make_shared<const Backing>(std::move(backing)));
  return now.get_future().share();
}

// The aliasing pointer shares ownership with the store but points at its lock. modifyNamed and the
// store's own writes thus use one re-entrant lock object, and the nested locking on one thread
// doesn't block itself.
Keychain::Backing Keychain::fileBacking(const std::shared_ptr<FileSecretStore>& file) {
  // The file store's own lock, kept alive by the store.
  return Backing{file, std::shared_ptr<fs::ReentrantFileLock>(file, &file->lock()), false, file->problem()};
}

Keychain::Keychain(std::string service, std::shared_ptr<FileSecretStore> file)
    : Keychain(std::move(service), ready(fileBacking(file))) {}

Keychain::Keychain(std::string service, std::shared_ptr<SecretStore> store,
                   std::shared_ptr<fs::ReentrantFileLock> lock, bool secretService)
    : Keychain(std::move(service), ready(Backing{std::move(store), std::move(lock), secretService, std::nullopt})) {}

// Finds out why a change would fail without touching an item. A problem already known from the
// directory's set-up comes first; otherwise the lock file is opened as a trial, which creates it
// if missing.
std::optional<std::string> Keychain::changeProblem() const {
  const auto& b = backing();
  if (b.problem) return b.problem;
  const std::filesystem::path& lockFile = b.lock->path();
  const std::filesystem::path folder = lockFile.parent_path();
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Saved at once, since building the message may overwrite errno.
    const int err = errno;
    return "the folder " + folder.string() + " cannot be written to (" + lockFile.filename().string() +
           ": " + std::strerror(err) + ")";
  }
  ::close(fd);
  // An existing lock file may open for writing in a folder that admits no new files, yet the file
  // store replaces its JSON file through a temporary beside it. The Secret Service keeps no items
  // in this folder, so it skips this test.
  if (!b.secretService && ::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "the folder " + folder.string() + " cannot be written to: " + std::strerror(errno);
  }
  return std::nullopt;
}

std::optional<Bytes> Keychain::dataNamed(std::string_view name) const {
  return backing().store->read(name).value;
}

bool Keychain::setNamed(std::string_view name, const std::optional<Bytes>& bytes) {
  auto& store = *backing().store;
  if (bytes) return store.write(name, *bytes);
  std::string_view one[] = {name};
  return store.remove(one);
}

// Holds the lock from the read to the write, so another process that changes the item under the
// same lock cannot slip in between. `fn` gets nothing for a missing item and returns nothing to
// remove it.
bool Keychain::modifyNamed(std::string_view name, const Change& fn) {
  const auto& b = backing();
  fs::ReentrantFileLock::Guard guard(*b.lock);
  if (!guard.held()) {
    report_("keychain: " + std::string(name) + " not changed: cannot lock " + b.lock->path().string() + ": " +
            std::strerror(errno));
    return false;
  }
  auto current = b.store->read(name);
  // Going on after a failed read would hand `fn` an empty value and could overwrite an item that
  // exists.
  if (current.status == SecretStore::Read::Status::failed) return false;
  auto next = fn(current.value);
  // Equal values need no write and count as success, including nothing in and nothing out.
  if (next == current.value) return true;
  return setNamed(name, next);
}

std::optional<Bytes> Keychain::data(Key key) const {
  return dataNamed(key.rawValue());
}

// Bytes that aren't valid UTF-8, such as a lone 0xFF, give nothing, just like a missing item;
// data() still returns them.
std::optional<std::string> Keychain::string(Key key) const {
  auto bytes = data(key);
  if (!bytes || !ascii::validUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
    return std::nullopt;
  return asString(*bytes);
}

bool Keychain::set(const std::optional<Bytes>& bytes, Key key) {
  return setNamed(key.rawValue(), bytes);
}

bool Keychain::set(const std::optional<std::string>& text, Key key) {
  if (!text) return remove(key);
  return setNamed(key.rawValue(), toBytes(*text));
}

bool Keychain::remove(Key key) {
  return setNamed(key.rawValue(), std::nullopt);
}

// Passes all the names in one call, so the file store rewrites its file once at most. Items under
// names outside the key list stay.
bool Keychain::removeAll() {
  std::array<std::string_view, Key::count> names{};
  for (std::size_t i = 0; i < Key::count; ++i) names[i] = kNames[i];
  return backing().store->remove(names);
}

bool Keychain::modify(Key key, const Change& fn) {
  return modifyNamed(key.rawValue(), fn);
}

std::optional<Bytes> Keychain::requestProofKey() const {
  return dataNamed(requestProofKeyName);
}
bool Keychain::setRequestProofKey(const std::optional<Bytes>& bytes) {
  return setNamed(requestProofKeyName, bytes);
}
bool Keychain::modifyRequestProofKey(const Change& fn) {
  return modifyNamed(requestProofKeyName, fn);
}

void Keychain::eraseEverythingThisAppCanReach() {
  const auto& b = backing();
  b.store->eraseAll();
  // Only open() sets origin_. A keychain built straight from a store knows of no other back end
  // and stops here.
  if (!origin_) return;
  // Items left in the other back end (by an older run, or before the choice was recorded) are ours
  // too. The Secret Service is asked only when it answers without prompting.
  if (b.secretService) {
    const auto path = origin_->directory / kFileName;
    // eraseAll() writes "{}" even when there was nothing to erase, so without this test it would
    // create the file.
    if (std::filesystem::exists(path))
      FileSecretStore(origin_->directory, std::string(kFileName), origin_->report).eraseAll();
  } else if (origin_->backend != Backend::file) {
    // Skipped when the options named the file back end outright. The empty reporter keeps a
    // service that doesn't answer from being reported during an erase.
    SecretServiceStore other({origin_->service, origin_->bound, [](std::string_view) {}});
    if (other.probe()) other.clearAll();
  }
}

}  // namespace wren
