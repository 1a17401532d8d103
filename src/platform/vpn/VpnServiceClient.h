#pragma once
// The VPN-service client over the service's Unix stream socket (protocol: README.md beside this file).

#include <sys/types.h>
#include <unistd.h>

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/vpn/VpnService.h"
#include "platform/vpn/VpnSocket.h"

namespace wren {

/// One connection to the VPN service, opened on the first request and again on the first request
/// after it dropped.
///
/// Executor: every member is called from the one executor given at construction (the app's main
/// executor); the socket's reads and writes run there too. Each request is limited by
/// `Options::requestTimeout` (provider messages by the deadline their caller gives) and by
/// `connectTimeout` while the connection opens; when the connection drops, every pending request fails
/// at once with `connectionLost` (a provider message gives nothing). A request whose frame the service
/// has not taken by its deadline, or that finds the outgoing queue full, fails with `protocol`; a reply
/// of the wrong shape fails with `protocol` too. Cancelling a request's coroutine ends that request
/// alone. The connection's read and write loops belong to the client: destroying it cancels them,
/// `stop` also awaits their ends. Nothing is logged: start options and "switch" carry the tunnel's
/// private key.
class VpnServiceClient final : public VpnService {
 public:
  struct Options {
    std::filesystem::path socketPath;
    Clock::Duration requestTimeout = std::chrono::seconds(10);
    /// A save waits on the user's answer to the system's authentication dialog, which the service
    /// shows: it ends when the service answers (the dialog approved, refused or dismissed) or the
    /// connection drops. This bound only ends a save whose service never answers.
    Clock::Duration saveTimeout = std::chrono::minutes(10);
    Clock::Duration connectTimeout = std::chrono::seconds(2);
    /// Bytes of requests waiting to be written beyond the one going out: a request that would pass
    /// it fails at once (`protocol`), so a service that stops reading cannot make the client hold
    /// every frame it is given.
    std::size_t maxQueuedBytes = 4 * VpnSocket::maxMessageBytes;
    /// Who the service may run as is checked against these credentials (SO_PEERCRED by default).
    VpnSocket::PeerCredentialsReader peerCredentials = VpnSocket::readPeerCredentials;
    /// This process's user: the service must run as it or as root.
    uid_t self = ::geteuid();
  };

  VpnServiceClient(boost::asio::any_io_executor executor, Clock& clock, Options options);
  ~VpnServiceClient() override;
  VpnServiceClient(const VpnServiceClient&) = delete;
  VpnServiceClient& operator=(const VpnServiceClient&) = delete;

  boost::asio::awaitable<std::vector<VpnConfiguration>> loadConfigurations() override;
  boost::asio::awaitable<void> saveConfiguration(VpnConfiguration configuration) override;
  boost::asio::awaitable<void> removeConfiguration(std::string providerIdentifier) override;
  boost::asio::awaitable<VpnConnectionInfo> connectionInfo(std::string providerIdentifier) override;
  boost::asio::awaitable<void> start(std::string providerIdentifier, VpnStartOptions options) override;
  boost::asio::awaitable<void> stop(std::string providerIdentifier) override;
  boost::asio::awaitable<std::optional<VpnError>> lastDisconnectError(std::string providerIdentifier) override;
  boost::asio::awaitable<std::optional<std::string>> sendProviderMessage(std::string providerIdentifier,
                                                                          std::string message,
                                                                          Clock::Duration deadline) override;
  void setStatusListener(StatusListener listener) override;

  /// Closes the connection now (the next request opens a new one); pending requests fail at once.
  void disconnect();
  /// Closes the connection, removes the status listener, and waits until the connection's loops
  /// have ended; no request may be started afterwards.
  boost::asio::awaitable<void> stop();
  /// Bytes of requests waiting to be written (the one going out not counted).
  std::size_t queuedBytes() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace wren
