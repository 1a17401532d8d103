#pragma once
// The first-run set-up as the composition root makes it: the deployment's service installer, the
// set-up model over it (the tunnel controller's gate), the pages' state attached to it, and the
// desktop behind the model's hooks (the app file's place, the move, the settings programs, the file
// manager). Made before the tunnel controller, which asks its gate before every connect; `connect`
// then ties the pages' two app-model actions and the sign-in state to the model and the controller.
//
// GUI thread; the model runs on the main executor given here.

#include <boost/asio/any_io_executor.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/setup/DirectSetup.h"
#include "platform/async/TaskSet.h"
#include "ui/setup/SetupState.h"
#include "ui/tray/TrayIconArt.h"

namespace wren {
class AppModel;
class BlockingPool;
class Clock;
class LoginItem;
class ServiceInstaller;
class SettingsStore;
class TunnelController;
class VpnService;
struct Deployment;
}  // namespace wren

namespace wren::ui {

class ModelAdapter;

class SetupWiring {
 public:
  struct Deps {
    boost::asio::any_io_executor main;
    Clock& clock;
    VpnService& service;
    SettingsStore& defaults;
    BlockingPool& pool;
    /// Open at login; null leaves the choice unapplied.
    LoginItem* loginItem = nullptr;
    const Deployment& deployment;
    /// The VPN service's socket (the local deployment's installer speaks to the simulator there).
    std::filesystem::path serviceSocket;
    std::string tunnelId;
    /// This app's build and marketing version.
    std::string build;
    std::string shortVersion;
    /// Ends the app (after a move's relaunch was arranged).
    std::function<void()> quit;
    /// One log line: category, level ("info", "default", "error"), text.
    std::function<void(std::string_view, std::string_view, const std::string&)> log;
  };

  explicit SetupWiring(Deps deps);
  ~SetupWiring();
  SetupWiring(const SetupWiring&) = delete;
  SetupWiring& operator=(const SetupWiring&) = delete;

  DirectSetup& model() { return *model_; }
  SetupState& state() { return state_; }
  /// What the tray shows of the set-up.
  TraySetupFacts trayFacts() const;

  /// The pages' configuration install and connect run on `model` and `tunnel`; the pages follow the
  /// sign-in of `adapter`. All three must outlive this object or `shutdown()`.
  void connect(ModelAdapter& adapter, std::shared_ptr<AppModel> model, TunnelController& tunnel);

  /// Ends the model's background work and the pages' actions in flight (on the main executor).
  boost::asio::awaitable<void> shutdown();

  /// Once after launch, for an app-file install: images of this app left mounted are unmounted, then
  /// older copies of it that are not running go to the Trash. The file work runs on the blocking pool.
  boost::asio::awaitable<void> tidyUpAfterLaunch();

 private:
  Deps deps_;
  std::unique_ptr<ServiceInstaller> installer_;
  std::unique_ptr<DirectSetup> model_;
  SetupState state_;
  TaskSet actions_;
};

}  // namespace wren::ui
