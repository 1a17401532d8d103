#pragma once
// The first-run set-up of the direct edition: where the user stands on the way to a working VPN (the
// app file in place, signed in, the VPN service installed and authorised, the VPN configuration
// saved, ready), the hooks through which the set-up pages drive it, and the gate the tunnel
// controller asks before every connect. See README.md beside this file for what each step means here.

#include <array>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/mover/MoveResult.h"
#include "app/tunnel/SetupGate.h"
#include "core/setup/ExtensionApproval.h"
#include "platform/async/Clock.h"

namespace wren {

class BlockingPool;
class LoginItem;
class ServiceInstaller;
class SettingsStore;
class TunnelController;
class VpnService;

/// Executor: every member is called on the main executor given in `Deps`, where the delayed
/// activation, the properties watch, the configuration measurements and the installer's answers run.
/// Background tasks hold the model weakly and end silently once it is gone. The installer, the
/// service, the settings store, the pool and the hooks must outlive the model.
class DirectSetup final : public SetupGate {
 public:
  enum class Step { move = 0, signIn = 1, allow = 2, configuration = 3, ready = 4 };
  static constexpr std::array<Step, 5> allSteps{Step::move, Step::signIn, Step::allow, Step::configuration,
                                                Step::ready};
  static std::optional<Step> stepFrom(int raw);

  enum class Extension { unknown, off, waiting, on, restart, failed };
  enum class Configuration { unknown, missing, asking, installed, refused, failed };
  enum class Move { idle, moving, failed };

  /// The environment variable whose presence (any value, the empty one too) asks for preview mode:
  /// every page but sign-in, over a model that touches nothing of the system.
  static constexpr std::string_view previewVariable = "WREN_SETUP_PREVIEW";
  /// Reads one environment variable; nothing when it is not set (set but empty is "").
  using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;
  /// Whether preview mode was asked for, over `read`; the process environment without one. What the
  /// composition root passes as `Deps::previewing`.
  static bool previewRequested(const EnvReader& read);
  static bool previewRequested();

  /// Stored keys of the user's settings; both only ever set to true.
  static constexpr std::string_view finishedKey = "direct_setup_finished";
  static constexpr std::string_view installedNotedKey = "direct_installed_noted";

  struct Timing {
    Clock::Duration activationDelay = std::chrono::milliseconds(900);
    Clock::Duration watchPeriod = std::chrono::seconds(2);
    Clock::Duration replacementLimit = std::chrono::seconds(8);
    Clock::Duration backFromSettingsDelay = std::chrono::milliseconds(1800);
    /// Strictly more than this since the settings were opened makes a return count.
    Clock::Duration settingsReturnAfter = std::chrono::seconds(2);
    /// Strictly more than this since the installed note appeared lets it be dismissed.
    Clock::Duration installedNoteAfter = std::chrono::seconds(2);
  };

  /// Where the app runs, as the mover sees it.
  struct Place {
    /// In place: an app file in the user's applications folder, or an install by the package
    /// manager (which keeps it where it belongs).
    bool isInApplications = false;
    /// This process runs from a self-contained app file that sits in the user's applications folder
    /// (the note about that folder speaks of nothing else).
    bool isAppFileInFolder = false;
    /// The installed copy at the canonical place when this process runs from elsewhere.
    std::optional<std::filesystem::path> installedElsewhere;
    /// That copy carries an older build than this one.
    bool installedIsOlder = false;
  };

  struct Hooks {
    /// Asked afresh on every read.
    std::function<Place()> place;
    /// The app is active and its window is shown (a delayed activation goes out only then).
    std::function<bool()> appActive;
    /// Opens one settings entry; false when it did not open.
    std::function<bool(const std::string&)> openSettings;
    /// The major version the settings guide is chosen by.
    std::function<int()> systemMajor;
    /// The computer has a fingerprint reader (words the configuration prompt).
    std::function<bool()> hasTouchID;
    /// The move, blocking (run on the pool); then the relaunch of its result, which ends the process
    /// (false when neither the relaunch nor opening the new copy at once could be started: the move
    /// then counts as failed).
    std::function<MoveResult()> runMove;
    std::function<bool(const MoveRelaunch&)> relaunch;
    /// Shows the running app file in the file manager and opens the applications folder.
    std::function<void()> showInFileManager;
    /// One log line: category ("setup", "onboarding"), level ("info", "default", "error"), text.
    std::function<void(std::string_view, std::string_view, const std::string&)> log;
  };

  struct Deps {
    boost::asio::any_io_executor main;
    Clock& clock;
    ServiceInstaller& installer;
    VpnService& service;
    SettingsStore& defaults;
    /// Where the move runs; null runs it on the main executor.
    BlockingPool* pool = nullptr;
    /// Whether the app opens at login; null leaves the choice unapplied.
    LoginItem* loginItem = nullptr;
    /// The provider the configuration and the service are looked up by.
    std::string tunnelId;
    /// This app's build ("?" when unknown).
    std::string ourVersion = "?";
    /// Preview mode (the pages without the system).
    bool previewing = false;
    Hooks hooks;
    Timing timing;
  };

  explicit DirectSetup(Deps deps);
  ~DirectSetup() override;
  DirectSetup(const DirectSetup&) = delete;
  DirectSetup& operator=(const DirectSetup&) = delete;

  // Published state.
  Extension ext() const;
  Configuration configuration() const;
  Move move() const;
  bool cameBackStillOff() const;
  bool showHelp() const;
  bool finished() const;
  bool deferred() const;
  bool openAtLogin() const;
  bool showInstalledNote() const;
  /// Called on the main executor after every change of a published value.
  void onChange(std::function<void()> changed);

  // Set by the pages.
  void setDeferred(bool value);
  void setShowHelp(bool value);
  void setOpenAtLogin(bool value);

  // Facts.
  Place place() const;
  bool isInApplications() const;
  std::optional<std::filesystem::path> installedElsewhere() const;
  bool installedIsOlder() const;
  ExtensionSettingsGuide guide() const;
  bool hasTouchID() const;
  bool isPreviewing() const;
  const std::string& tunnelId() const;
  const ExtensionApprovalMachine& machine() const;

  // The step rule.
  Step step(bool signedIn) const;
  bool showsPage(bool signedIn) const;

  // SetupGate.
  bool isReady() const override;
  void present() override;
  boost::asio::awaitable<void> replaceIfDue() override;

  // Page hooks.
  void refresh();
  void pageAppeared(bool settled);
  void pageSettled(bool settled);
  void pageDisappeared();
  void becameActive();
  void finish();
  void openSystemSettings();
  void openHelp();
  void retryActivation();

  // Configuration, open at login, the move, the installed note.
  boost::asio::awaitable<void> installConfiguration(TunnelController& tunnel, bool killSwitch, bool blockLan);
  boost::asio::awaitable<void> measureConfiguration();
  /// Applies the choice to the login item: registers when off, unregisters when on; failures logged.
  static void applyOpenAtLogin(LoginItem& item, bool on,
                               const std::function<void(std::string_view, std::string_view, const std::string&)>& log);
  void moveToApplications();
  void showInFileManager();
  void installedNoteAppeared();
  void installedNoteSeen();

  /// Ends the background work (timers, watch, move); the model stays readable.
  void shutdown();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

std::string_view toString(DirectSetup::Extension value);
std::string_view toString(DirectSetup::Configuration value);
std::string_view toString(DirectSetup::Move value);
std::string_view toString(DirectSetup::Step value);

}  // namespace wren
