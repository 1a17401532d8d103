#pragma once
// The installer of the local deployment: the VPN-service simulator is the service, and it reports its
// installed builds and takes install requests on its own socket ("service.properties",
// "service.activate"; see README.md beside this header). Each request opens a connection of its own.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/async/Clock.h"
#include "platform/async/TaskSet.h"
#include "platform/service/ServiceInstaller.h"

namespace wren {

/// Executor: requests and every delegate call run on the executor given at construction. A properties
/// request is limited by `requestTimeout`; an install request waits for the user's authorisation up to
/// `approvalTimeout`. A service that does not answer at all has no build installed.
class LocalServiceInstaller final : public ServiceInstaller {
 public:
  struct Options {
    std::filesystem::path socketPath;
    /// This app's build of the service (what an install request installs).
    std::string version;
    std::string shortVersion;
    Clock::Duration requestTimeout = std::chrono::seconds(10);
    Clock::Duration approvalTimeout = std::chrono::minutes(15);
  };

  LocalServiceInstaller(boost::asio::any_io_executor executor, Clock& clock, Options options);
  ~LocalServiceInstaller() override;

  RequestId submitActivation(Delegate& delegate) override;
  RequestId submitProperties(Delegate& delegate) override;
  void forget(Delegate& delegate) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  TaskSet tasks_;  // the requests in flight; cancelled with the installer
};

}  // namespace wren
