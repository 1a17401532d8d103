#pragma once
// A signed-in model over the fakes with three online locations and the disclosure accepted, and
// the plans, leases and networks the connect road's tests put in front of it.

#include <boost/asio/co_spawn.hpp>

#include <string>

#include "ModelRig.h"
#include "core/keys/ConnectKeys.h"
#include "core/tunnel/SharedStore.h"
#include "platform/bytes/Bytes.h"
#include "platform/net/NetworkPath.h"
#include "platform/settings/SettingsStore.h"

namespace wren::test {

struct ConnectRig : ModelRig {
  static constexpr const char* devicePrivate = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
  static constexpr const char* devicePublic = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

  ConnectRig() {
    defaults.set("disclosure_accepted", true);
    keychain.set(std::optional<std::string>(devicePrivate), Keychain::Key::tunnelPrivateKey);
    keychain.set(std::optional<std::string>(devicePublic), Keychain::Key::tunnelPublicKey);
  }

  ~ConnectRig() {
    // Reactions still waiting (a who-am-I retry, a registration) hold the model: let them end
    // before the fakes go.
    model.reset();
    quiet(std::chrono::minutes(2));
  }

  std::shared_ptr<AppModel> up(AppModel::Timing timing = {}) {
    auto m = make(timing);
    m->setAccount(Account{"1", {}, 5, false, false});
    m->setFleet({server("a"), server("b"), server("c")});
    return m;
  }

  /// A plan for a server made `age` ago on `network`.
  TunnelPlan plan(const std::string& id, const std::string& network, Clock::Duration age,
                  std::string key = devicePrivate) {
    auto profile = FakeModelApi::profileFor(id);
    profile.server.portFirst = 51820;
    profile.server.doorHint = DeviceProfile::Server::DoorHint{std::string("relay.example.test:443"), {}, false};
    return TunnelPlan(profile, std::move(key), network,
                      ReferenceDate::from(clock.wallNow() - std::chrono::duration_cast<std::chrono::system_clock::duration>(age)));
  }
  void cache(const TunnelPlan& p) { SharedStore::cache(p, p.profile.server.id, keychain); }
  std::optional<TunnelPlan> cached(const std::string& id) { return SharedStore::cachedPlan(id, keychain); }

  /// The model's network becomes `type` (the first path update only stores its label).
  void onNetwork(net::NetworkPath::InterfaceType type) {
    net::NetworkPath p;
    p.interfaces.push_back({"eth0", 2, type});
    model->networkPathChanged(p);
    settle();
  }

  /// Connect keys offered, and a lease of 1800 s renewed `ago`.
  void lease(Clock::Duration ago) {
    ConnectKeys::rememberOffer(true, keychain);
    ConnectKeys::Record r;
    r.lease = 1800;
    r.renew = 300;
    r.renewedAt = std::chrono::duration<double>((clock.wallNow() - ago).time_since_epoch()).count();
    ConnectKeys::save(r, keychain);
  }

  /// A wake ticket that expires in an hour, with the service's wake key.
  void wakeTicket(TunnelPlan& p) {
    Bytes raw(115, 0);
    raw[0] = 1;
    auto expiry = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>((clock.wallNow() + std::chrono::hours(1)).time_since_epoch()).count());
    for (int i = 0; i < 4; ++i) raw[5 + i] = static_cast<std::uint8_t>(expiry >> (8 * i));
    raw[17] = 1;
    raw[18] = 'n';
    ConnectKeys::Terms terms;
    terms.ticket = base64::encode(raw);
    terms.wakePub = base64::encode(Bytes(32, 7));
    p.profile.connectKeys = terms;
  }

  /// Requests to the service, leaving out the tunnel controller's calls noted among them.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const auto& c : api.calls) {
      if (c.rfind("tunnel.", 0) != 0) out.push_back(c);
    }
    return out;
  }

  /// Starts `op` on the main executor and runs it up to its first wait; true in the flag once done.
  std::shared_ptr<bool> begin(boost::asio::awaitable<void> op) {
    auto done = std::make_shared<bool>(false);
    boost::asio::co_spawn(io, std::move(op), [done](std::exception_ptr) { *done = true; });
    settle();
    return done;
  }

  double seconds(Clock::MonoTime since) const {
    return std::chrono::duration<double>(clock.monoNow() - since).count();
  }
};

}  // namespace wren::test
