#pragma once
// The VPN service as the app sees it: it keeps the VPN configurations, holds the privileged part of
// a tunnel and starts the packet-tunnel provider, reports each tunnel's status, and carries provider
// messages. `VpnServiceClient` reaches the real service over its Unix socket; tests put fakes in its
// place.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Clock.h"
#include "platform/vpn/VpnConfiguration.h"
#include "platform/vpn/VpnError.h"

namespace wren {

/// The tunnel statuses the service reports, as (name, number): the one list every enum, switch,
/// name and constant is made from.
#define WREN_VPN_STATUSES(X) \
  X(invalid, 0)              \
  X(disconnected, 1)         \
  X(connecting, 2)           \
  X(connected, 3)            \
  X(reasserting, 4)          \
  X(disconnecting, 5)

/// A tunnel's status as the service numbers it. Other numbers may come from a newer service.
enum class VpnStatus : int {
#define WREN_VPN_STATUS_ENUMERATOR(name, number) name = number,
  WREN_VPN_STATUSES(WREN_VPN_STATUS_ENUMERATOR)
#undef WREN_VPN_STATUS_ENUMERATOR
};

/// The number the service uses for `status`.
constexpr int vpnStatusNumber(VpnStatus status) { return static_cast<int>(status); }

/// The status a number names; nothing for a number no status has (a newer service's).
constexpr std::optional<VpnStatus> vpnStatusOf(int number) {
  switch (number) {
#define WREN_VPN_STATUS_CASE(name, value) \
  case value:                             \
    return VpnStatus::name;
    WREN_VPN_STATUSES(WREN_VPN_STATUS_CASE)
#undef WREN_VPN_STATUS_CASE
  }
  return std::nullopt;
}

/// The status's name as written in the list ("connected").
constexpr std::string_view vpnStatusName(VpnStatus status) {
  switch (status) {
#define WREN_VPN_STATUS_NAME(name, value) \
  case VpnStatus::name:                   \
    return #name;
    WREN_VPN_STATUSES(WREN_VPN_STATUS_NAME)
#undef WREN_VPN_STATUS_NAME
  }
  return {};
}

/// The status of one provider's tunnel and, while it is connected, since when.
struct VpnConnectionInfo {
  /// The service's number: one of `VpnStatus`, or a newer service's (see `vpnStatusOf`).
  int status = vpnStatusNumber(VpnStatus::invalid);
  bool is(VpnStatus s) const { return status == vpnStatusNumber(s); }
  std::optional<std::chrono::system_clock::time_point> connectedDate;
  /// The name of the network device the service made for the tunnel, while it has one; nothing from a
  /// service that does not say.
  std::optional<std::string> interface;
  friend bool operator==(const VpnConnectionInfo&, const VpnConnectionInfo&) = default;
};

/// Start options: text keys to bytes. They carry the tunnel's private key: never log them.
using VpnStartOptions = std::map<std::string, std::string>;

class VpnService {
 public:
  /// Called on the service's executor when a tunnel's status changes (`providerIdentifier` names it),
  /// and with an empty identifier when the way to the service dropped (every status is then unknown
  /// until read again).
  using StatusListener = std::function<void(const std::string& providerIdentifier)>;

  virtual ~VpnService() = default;

  /// Every saved configuration of this user, in the service's order. Throws VpnError.
  virtual boost::asio::awaitable<std::vector<VpnConfiguration>> loadConfigurations() = 0;
  /// Saves (creates or replaces) the configuration of its provider. Throws VpnError; a refused save
  /// has `VpnError::configurationRefused` as its code.
  virtual boost::asio::awaitable<void> saveConfiguration(VpnConfiguration configuration) = 0;
  /// Removes the provider's configuration (stopping its tunnel); absent is not an error. Throws VpnError.
  virtual boost::asio::awaitable<void> removeConfiguration(std::string providerIdentifier) = 0;
  /// The tunnel's status now; `invalid` when the provider has no configuration. Throws VpnError.
  virtual boost::asio::awaitable<VpnConnectionInfo> connectionInfo(std::string providerIdentifier) = 0;
  /// Starts the provider with the options; fails at once (VpnError) when it cannot be started.
  virtual boost::asio::awaitable<void> start(std::string providerIdentifier, VpnStartOptions options) = 0;
  /// Asks the tunnel to stop; the status events tell when it has. Throws VpnError.
  virtual boost::asio::awaitable<void> stop(std::string providerIdentifier) = 0;
  /// Why the provider's tunnel last stopped, when the service knows. Throws VpnError.
  virtual boost::asio::awaitable<std::optional<VpnError>> lastDisconnectError(std::string providerIdentifier) = 0;
  /// Sends a provider message and waits at most `deadline` for its reply. Never throws: no reply, a
  /// provider that is not running, a passed deadline and a lost service all give nothing.
  virtual boost::asio::awaitable<std::optional<std::string>> sendProviderMessage(std::string providerIdentifier,
                                                                                  std::string message,
                                                                                  Clock::Duration deadline) = 0;
  /// Sets the one listener of status changes (replacing an earlier one; an empty function removes it).
  virtual void setStatusListener(StatusListener listener) = 0;
};

}  // namespace wren
