#pragma once
// The self-updater of the direct edition: asks the service which release is current, takes it only
// when it passes the fixed rules, downloads it from its sources, checks it (digest, signed manifest,
// identifier, build) and puts it in place of the running app file, then relaunches. See README.md
// beside this file for what each step means on Linux.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/records/DirectRelease.h"
#include "platform/async/Clock.h"
#include "platform/bytes/Bytes.h"

namespace wren {

class BlockingPool;

class DirectUpdater {
 public:
  /// The step of a running install.
  struct Phase {
    enum class Kind { downloading, connecting, checking, installing };
    Kind kind = Kind::downloading;
    /// downloading only: 0…1, nothing while the size is unknown.
    std::optional<double> fraction;
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  /// Why an install stopped; the description goes to the log only.
  class UpdateError : public std::runtime_error {
   public:
    enum class Kind { signature, replace, download, hash, noApp, notNewer };
    UpdateError(Kind kind, int status = 0, std::string text = {});
    Kind kind() const { return kind_; }
    int status() const { return status_; }

   private:
    Kind kind_;
    int status_;
  };
  /// Status codes of `UpdateError::signature`.
  static constexpr int signatureUnreadable = -1;
  static constexpr int signatureInvalid = 1;
  static constexpr int signatureProgramDiffers = 2;
  static constexpr int signatureOtherApp = 3;

  /// A download that failed: the source's own failure (its text for the log).
  class DownloadFailure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  static constexpr std::string_view downloadFailedText =
      "The download didn\u2019t finish. Check your connection and try again.";
  static constexpr std::string_view installFailedText =
      "Wren couldn\u2019t install the update here. Download it from the website instead.";

  struct Timing {
    /// Checks closer together than this (monotonic) are skipped; exactly this still skips.
    Clock::Duration throttle = std::chrono::seconds(21600);
    std::chrono::duration<double> idleLimit{30};
    std::chrono::duration<double> totalLimit{900};
    /// The largest release file taken.
    std::uint64_t maxSize = 512ull << 20;
    /// The retry with the VPN on: this many looks at the tunnel, this far apart while it is off.
    int tunnelLooks = 40;
    Clock::Duration tunnelLookWait = std::chrono::milliseconds(500);
  };

  /// Build values of the distribution.
  struct Settings {
    /// The signer a release must name (`teamId`).
    std::string signer;
    /// What every accepted release address begins with ("https://<download host>/linux/").
    std::string downloadPrefix;
    /// What every accepted release address ends with (the app file's suffix).
    std::string suffix;
    /// The raw Ed25519 key the manifest is signed with.
    Bytes signingKey;
    /// This app's identifier.
    std::string identifier;
    /// The web page the edition is downloaded from.
    std::string downloadPage;
  };

  /// Fetches one source into a new file in `directory`; reports progress as (received, expected);
  /// throws DownloadFailure (also past `maxSize`) and leaves no file when it fails.
  using Fetch = std::function<boost::asio::awaitable<std::filesystem::path>(
      std::string url, std::filesystem::path directory, std::uint64_t maxSize, std::chrono::duration<double> idle,
      std::chrono::duration<double> total, std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress)>;

  struct Hooks {
    /// This app's build, read afresh on every use (0 when unknown).
    std::function<std::int64_t()> currentBuild;
    /// The app file this process runs from.
    std::function<std::filesystem::path()> installedFile;
    /// The app was installed by the package manager, which updates it.
    std::function<bool()> packageManaged;
    /// Hands an address to the desktop's opener; false when no opener took it.
    std::function<boost::asio::awaitable<bool>(std::string)> openUrl;
    /// Starts the app file once this process has ended; false when that could not be arranged.
    std::function<bool(const std::filesystem::path&)> relaunch;
    /// Asks the app to quit.
    std::function<void()> terminate;
    /// One log line: level ("info", "error"), text.
    std::function<void(std::string_view, const std::string&)> log;
    Fetch fetch;
  };

  struct Deps {
    /// Where the updater lives and its state changes.
    boost::asio::any_io_executor main;
    /// Where downloads run (the network context); none: `main`.
    boost::asio::any_io_executor network;
    Clock& clock;
    /// Digests and file work.
    BlockingPool& pool;
    /// A private folder (made 0700 when missing) the downloads are written to.
    std::filesystem::path downloadDirectory;
    Settings settings;
    Hooks hooks;
    Timing timing;
  };

  /// The service's answer: the release, or nothing when it names none; throws when it fails.
  using ReleaseQuery = std::function<boost::asio::awaitable<std::optional<DirectRelease>>()>;

  explicit DirectUpdater(Deps deps);
  ~DirectUpdater();
  DirectUpdater(const DirectUpdater&) = delete;
  DirectUpdater& operator=(const DirectUpdater&) = delete;

  // Published state, read on the main executor.
  const std::optional<DirectRelease>& available() const;
  bool showPage() const;
  bool installing() const;
  /// The gate's update runs (from its release check to its end).
  bool updatingFromGate() const;
  /// The failure text (English; the page translates it).
  const std::optional<std::string>& failure() const;
  const std::optional<Phase>& phase() const;
  bool retryable() const;
  bool packageManaged() const;
  /// The address the last opening of a web page could not hand to an opener (for the page to offer it
  /// to copy); none after one that opened.
  const std::optional<std::string>& unopenedLink() const;
  void setShowPage(bool value);
  /// Called on the main executor after every change of a published value.
  void onChange(std::function<void()> changed);

  // The operations below hold the updater's state, never the updater itself: one still running (a
  // verification away on the blocking pool) when the updater is destroyed ends on that state.

  /// The throttled release check: at most one request per `Timing::throttle`; a request that failed
  /// does not count, so the next call asks again. Never fails.
  boost::asio::awaitable<void> check(ReleaseQuery query);
  /// The gate's "Update now": the check without the throttle, then for an app file the install of
  /// what is available, else the download page; an install by the package manager opens `link` (the
  /// notice's address, when it is an https address) or the download page. Never fails.
  boost::asio::awaitable<void> updateFromGate(ReleaseQuery query, std::optional<std::string> link = std::nullopt);
  /// The install of `available`. Never fails; ends with the process asked to quit on success.
  boost::asio::awaitable<void> install();
  void beginConnecting();
  void connectingEnded();
  /// Opens the web page the edition is downloaded from (never a release file); false (and
  /// `unopenedLink` set) when no opener took it.
  boost::asio::awaitable<bool> openDownload();

  /// The update page's main action: the install, and when it failed for the download with the VPN
  /// off and the user signed in, one more after turning the VPN on.
  struct RetryHooks {
    std::function<bool()> tunnelOn;
    std::function<bool()> tunnelBusy;
    std::function<bool()> signedIn;
    std::function<boost::asio::awaitable<void>()> connect;
  };
  boost::asio::awaitable<void> installWithRetry(RetryHooks hooks);

  /// The release passes the acceptance rules against this build and these settings.
  static bool acceptable(const DirectRelease& release, std::int64_t currentBuild, const Settings& settings);
  /// A build number as text: optional sign, decimal digits; anything else (and overflow) gives 0.
  static std::int64_t parseBuild(std::string_view text);

  /// The checks of an app file against the release and these settings, for a running build
  /// `currentBuild`. Blocking; throws UpdateError.
  static void verify(const std::filesystem::path& app, const DirectRelease& release, const Settings& settings,
                     std::int64_t currentBuild);

  struct State;

 private:
  std::shared_ptr<State> s_;
};

/// `Fetch` over the URL session: an announced size over the limit is refused before the body, a body
/// that grows past it is cut there; the file is 0600 and removed on any failure.
DirectUpdater::Fetch sessionFetch(std::map<std::string, std::string> resolve = {});

}  // namespace wren
