/*
 * Polls for another VPN that takes all traffic and keeps a flag, its name and the app to open.
 * Each round of watch runs the detection, counts the passes in a row that found something, names
 * the VPN once the count is high enough, and calls changed_ when the flag or name differs. Sources
 * supplies the calls, which sourcesFor wires to the keychain, the tunnel and ForeignTunnel. line,
 * openLabel and openOther read the state that watch last stored.
 */
#include "app/othervpn/ForeignTunnelWatch.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "app/tunnel/TunnelController.h"
#include "core/setup/VpnConfigurationMachine.h"
#include "core/text/TextLookup.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/BlockingPool.h"

namespace wren {

// The lambdas keep references to keychain and tunnel, so both must outlive the Sources and the
// watch that holds them.
ForeignTunnelWatch::Sources ForeignTunnelWatch::sourcesFor(
    const Keychain& keychain, const TunnelController& tunnel,
    std::function<std::optional<ForeignTunnel::Other>(const std::vector<std::string>&)> identify) {
  Sources s;
  s.ownInterface = [&tunnel] { return tunnel.tunnelInterface(); };
  s.ownAddress = [&keychain]() -> std::optional<std::string> {
    auto plan = SharedStore::loadPlan(keychain);
    if (!plan) return std::nullopt;
    return plan->profile.address;
  };
  s.busy = [&tunnel] { return tunnel.state().isOn() || tunnel.state().isBusy(); };
  s.detect = [](const std::optional<std::string>& own, bool on) { return ForeignTunnel::others(own, on); };
  s.identify = std::move(identify);
  return s;
}

ForeignTunnelWatch::ForeignTunnelWatch(Clock& clock, BlockingPool* pool, Sources sources)
    : ForeignTunnelWatch(clock, pool, std::move(sources), Timing{}) {}

ForeignTunnelWatch::ForeignTunnelWatch(Clock& clock, BlockingPool* pool, Sources sources, Timing timing)
    : clock_(clock), pool_(pool), sources_(std::move(sources)), timing_(timing) {}

boost::asio::awaitable<void> ForeignTunnelWatch::watch() {
  for (;;) {
    auto cs = co_await boost::asio::this_coro::cancellation_state;
    if (cs.cancelled() != boost::asio::cancellation_type::none) co_return;
    bool busy = sources_.busy && sources_.busy();
    const std::optional<std::string> ownInterface = sources_.ownInterface ? sources_.ownInterface() : std::nullopt;
    std::vector<std::string> found;
    if (sources_.detect) {
      // The own address is a keychain read: it runs beside the detection, off the main executor, and
      // only while our device's name is unknown.
      auto pass = [ownAddress = sources_.ownAddress, detect = sources_.detect, busy, ownInterface] {
        std::optional<std::string> own = ownAddress && !ownInterface ? ownAddress() : std::nullopt;
        auto links = detect(own, busy);
        if (ownInterface) std::erase(links, *ownInterface);
        return links;
      };
      if (pool_) {
        found = co_await offload(*pool_, pass);
      } else {
        found = pass();
      }
    }
    // The count carries over from the last run: a view that comes back keeps the state it left until
    // this pass has refreshed it.
    passes_ = found.empty() ? 0 : passes_ + 1;
    std::optional<ForeignTunnel::Other> identified;
    // Brief findings are held back: counts 1 and 2 raise nothing, the third pass in a row does,
    // and an empty pass starts again from 0. The test for raised below must keep the same limit,
    // or flag and name would part.
    if (passes_ >= 3 && sources_.identify) {
      // Naming asks the network service over the bus and reads /proc: off the main executor too.
      auto name = [identify = sources_.identify, found] { return identify(found); };
      if (pool_) {
        identified = co_await offload(*pool_, name);
      } else {
        identified = name();
      }
      // The links may have gone while the name was asked for; the next pass tells.
    }
    bool raised = passes_ > 2;
    bool changed = false;
    if (raised != anotherVPN_) {
      anotherVPN_ = raised;
      changed = true;
    }
    auto nameOf = [](const std::optional<ForeignTunnel::Other>& o) {
      return o ? std::optional<std::string>(o->name) : std::nullopt;
    };
    // Only names are compared, so a new pid under the same name causes no update. When nothing was
    // identified, this clears the old name.
    if (nameOf(identified) != nameOf(other_)) {
      other_ = std::move(identified);
      changed = true;
    }
    // Both fields are stored before the one call, so a listener sees flag and name of the same
    // pass.
    if (changed && changed_) changed_();
    try {
      co_await clock_.sleep(timing_.period);
    } catch (const boost::system::system_error&) {
      co_return;
    }
  }
}

std::string ForeignTunnelWatch::line() const {
  std::string text = L(shortText);
  if (other_) text += " \u00b7 " + other_->name;
  return text;
}

std::string ForeignTunnelWatch::openLabel() const {
  return other_ && other_->app ? L("Open") : L("VPN settings");
}

bool ForeignTunnelWatch::openOther(const std::function<bool(const std::vector<std::string>&)>& launch,
                                   const std::function<bool(const std::string&)>& openSettings) const {
  return open(other_, launch, openSettings);
}

bool ForeignTunnelWatch::open(const std::optional<ForeignTunnel::Other>& other,
                              const std::function<bool(const std::vector<std::string>&)>& launch,
                              const std::function<bool(const std::string&)>& openSettings) {
  // The launch result is final: a failed start does not fall back to the settings. Those are tried
  // only when there is no app or no launch function, link by link until one opens.
  if (other && other->app && launch) return launch(other->app->open);
  if (!openSettings) return false;
  for (const auto& link : VpnSettings::settingsLinks()) {
    if (openSettings(link)) return true;
  }
  return false;
}

}  // namespace wren
