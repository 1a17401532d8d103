#pragma once
// Tells the screens whether another VPN holds this computer's traffic and, when it can tell, which:
// a pass every 5 s while the connect view is shown; raised after three passes in a row that find
// another full-route tunnel, withdrawn by the first pass that finds none.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/othervpn/ForeignTunnel.h"
#include "platform/async/Clock.h"

namespace wren {

class BlockingPool;
class Keychain;
class TunnelController;

/// Executor: every member is called on the main executor; `Sources::ownAddress`, `Sources::detect` and
/// `Sources::identify` run on the pool.
///
/// Our own tunnel is told apart by its device's name where the VPN service gives it, else by its
/// address (a keychain read that may fail, a locked keyring for one).
class ForeignTunnelWatch {
 public:
  static constexpr std::string_view shortText = "Turn off your other VPN app";
  static constexpr std::string_view message = "Turn off your other VPN app so Wren can protect you.";
  static constexpr std::string_view why =
      "Another VPN app is running on this computer. While it\u2019s on, your internet doesn\u2019t go through Wren.";
  static constexpr std::string_view helpTitle = "Another VPN app is on";
  static constexpr std::string_view helpAction = "Turn it off, then connect again.";

  struct Timing {
    Clock::Duration period = std::chrono::seconds(5);
  };

  struct Sources {
    /// The name of our own tunnel's device, as the VPN service reported it; nothing when it has not.
    /// Called on the main executor. A link of that name is never another VPN.
    std::function<std::optional<std::string>()> ownInterface;
    /// The address of our own tunnel (the active plan's device address); nothing without a plan. May
    /// block (a keychain read). Asked only while our device's name is unknown.
    std::function<std::optional<std::string>()> ownAddress;
    /// Our tunnel is on or busy.
    std::function<bool()> busy;
    /// The other full-route tunnel links (blocking; `ForeignTunnel::others` by default).
    std::function<std::vector<std::string>(const std::optional<std::string>&, bool)> detect;
    /// Which VPN the links belong to.
    std::function<std::optional<ForeignTunnel::Other>(const std::vector<std::string>&)> identify;
  };

  /// The sources of a running app: the device and state of `tunnel`, the active plan in `keychain`,
  /// the routing state of this namespace and `identify`.
  static Sources sourcesFor(const Keychain& keychain, const TunnelController& tunnel,
                            std::function<std::optional<ForeignTunnel::Other>(const std::vector<std::string>&)> identify);

  /// `pool`: where detection runs; null runs it in place.
  ForeignTunnelWatch(Clock& clock, BlockingPool* pool, Sources sources);
  ForeignTunnelWatch(Clock& clock, BlockingPool* pool, Sources sources, Timing timing);

  bool anotherVPN() const { return anotherVPN_; }
  const std::optional<ForeignTunnel::Other>& other() const { return other_; }
  /// Called after each published change.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

  /// Passes until the awaiting coroutine is cancelled. A new run starts from the state the last one
  /// left (shown at once), and its first pass refreshes it.
  boost::asio::awaitable<void> watch();

  /// The short text, then " · " and the other VPN's name when one is known (texts looked up).
  std::string line() const;
  /// "Open" when the other VPN can be opened, else "VPN settings" (looked up).
  std::string openLabel() const;
  /// Starts the other VPN's open command, or else opens the VPN settings (each entry in turn until one
  /// opens). False when nothing opened.
  bool openOther(const std::function<bool(const std::vector<std::string>&)>& launch,
                 const std::function<bool(const std::string&)>& openSettings) const;
  /// The same for `other` as last identified (blocking: the hooks start programs; any thread).
  static bool open(const std::optional<ForeignTunnel::Other>& other,
                   const std::function<bool(const std::vector<std::string>&)>& launch,
                   const std::function<bool(const std::string&)>& openSettings);

 private:
  Clock& clock_;
  BlockingPool* pool_;
  Sources sources_;
  Timing timing_;
  int passes_ = 0;
  bool anotherVPN_ = false;
  std::optional<ForeignTunnel::Other> other_;
  std::function<void()> changed_;
};

}  // namespace wren
