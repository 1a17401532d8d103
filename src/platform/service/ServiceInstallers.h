#pragma once
// The service installer of the compiled deployment: the VPN-service simulator's own requests where
// the deployment names no service unit (the local deployment), else the system's service manager.

#include <boost/asio/any_io_executor.hpp>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/async/Clock.h"
#include "platform/service/ServiceInstaller.h"

namespace wren {

class BlockingPool;
struct Deployment;

namespace ServiceInstallers {

/// This app's build of the service and where it answers.
struct Build {
  std::filesystem::path socketPath;
  std::string version;
  std::string shortVersion;
};

/// The service manager's bus calls block on `pool`.
std::unique_ptr<ServiceInstaller> forDeployment(boost::asio::any_io_executor executor, Clock& clock, BlockingPool& pool,
                                                const Deployment& deployment, Build build);

}  // namespace ServiceInstallers
}  // namespace wren
