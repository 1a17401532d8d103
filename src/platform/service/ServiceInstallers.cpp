/*
 * Chooses the installer by whether the deployment names a service unit: systemd's over the bus if
 * it does, else the one that talks to the service's own socket.
 */
#include "platform/service/ServiceInstallers.h"

#include "platform/deploy/Deployment.h"
#include "platform/service/LocalServiceInstaller.h"
#include "platform/service/SystemdServiceInstaller.h"

namespace wren::ServiceInstallers {

std::unique_ptr<ServiceInstaller> forDeployment(boost::asio::any_io_executor executor, Clock& clock, BlockingPool& pool,
                                                const Deployment& deployment, Build build) {
  if (!deployment.serviceUnit.empty()) {
    return std::make_unique<SystemdServiceInstaller>(
        std::move(executor), pool,
        SystemdServiceInstaller::Options{.unit = deployment.serviceUnit,
                                         .version = std::move(build.version),
                                         .shortVersion = std::move(build.shortVersion)});
  }
  // `pool` plays no part here, just as `clock` and the socket path play none above. The timeouts
  // are not set, so the defaults hold: 10 seconds to list, 15 minutes to install.
  return std::make_unique<LocalServiceInstaller>(
      std::move(executor), clock,
      LocalServiceInstaller::Options{.socketPath = std::move(build.socketPath),
                                     .version = std::move(build.version),
                                     .shortVersion = std::move(build.shortVersion)});
}

}  // namespace wren::ServiceInstallers
