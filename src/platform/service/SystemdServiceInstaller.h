#pragma once
// The installer on a Linux system: systemd's service manager over D-Bus (org.freedesktop.systemd1)
// loads the VPN service's unit, enables it and starts it; polkit decides whether this user may. A
// request first goes out without interactive authorisation; when polkit wants to ask the user, the
// delegate hears `needsUserApproval` and the request goes out again allowing the prompt, and waits
// for the user's answer.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/TaskSet.h"
#include "platform/service/ServiceInstaller.h"

namespace wren {

class BlockingPool;

/// Executor: requests and every delegate call run on the executor given at construction; the bus
/// calls block on `pool`.
class SystemdServiceInstaller final : public ServiceInstaller {
 public:
  struct Options {
    /// The unit of the VPN service, e.g. "wren-vpn.service".
    std::string unit;
    /// The bus the service manager is on; empty: the system bus.
    std::string busAddress;
    /// The service manager's bus name.
    std::string managerName = "org.freedesktop.systemd1";
    /// This app's build of the service.
    std::string version;
    std::string shortVersion;
    /// The build the running service reports (version, short version); null or nothing: an enabled
    /// unit counts as this app's build (the package that installed it is this app's).
    std::function<std::optional<std::pair<std::string, std::string>>()> reportedBuild;
    std::chrono::milliseconds callTimeout = std::chrono::seconds(25);
    /// How long an install waits for the user's answer to the authorisation prompt.
    std::chrono::milliseconds approvalTimeout = std::chrono::minutes(15);
  };

  SystemdServiceInstaller(boost::asio::any_io_executor executor, BlockingPool& pool, Options options);
  ~SystemdServiceInstaller() override;

  RequestId submitActivation(Delegate& delegate) override;
  RequestId submitProperties(Delegate& delegate) override;
  void forget(Delegate& delegate) override;

  /// What the service manager says of the unit.
  struct UnitStates {
    std::string load;      ///< LoadState: "loaded", "not-found", "masked", ...
    std::string file;      ///< UnitFileState: "enabled", "disabled", "static", ...
    std::string active;    ///< ActiveState: "active", "activating", "deactivating", "inactive", ...
  };
  /// The build a unit in these states stands for (versions left empty); nothing when it is not
  /// installed (not loaded: not found, masked, broken).
  static std::optional<InstalledService> buildFrom(const UnitStates& states);

  /// The installer's code for a D-Bus error name of the service manager or polkit; `interactive`:
  /// the call allowed the authorisation prompt (a refusal then is the user's).
  static long codeFor(std::string_view errorName, bool interactive);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  TaskSet tasks_;
};

}  // namespace wren
