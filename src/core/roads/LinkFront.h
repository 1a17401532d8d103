#pragma once
// Alternate web hosts for links opened in the browser. Some of the service's web hosts may be
// blocked on the user's network; each has a front that serves the same pages. Before a link opens,
// a short probe asks whether its own host really loads from here, and a link whose host does not is
// moved to the front.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wren::tls {
class TrustStore;
}

namespace wren::LinkFront {

/// Lower-case host → front host: the deployment's three service web hosts, made once.
const std::map<std::string, std::string>& fronts();
/// The host probed at "/static/app.js" instead of its root page: the account site.
const std::string& accountHost();

/// The address with its host replaced by its front, everything else kept; nothing when the address
/// does not parse, has no host, or its host (in any letter case) has no front.
std::optional<std::string> moved(std::string_view address);

/// A probe's whole allowance (idle and total) and the body bytes that count as a page that loads.
inline constexpr std::chrono::seconds probeTimeout{3};
inline constexpr std::size_t probeBytes = 32768;

/// Asks whether a host serves its page from this network.
using Probe = std::function<boost::asio::awaitable<bool>(std::string host)>;

struct ProbeOptions {
  /// Idle and total limit of the probe.
  std::chrono::duration<double> timeout = probeTimeout;
  /// Anchors beside the system's; nothing means the deployment's.
  std::shared_ptr<const tls::TrustStore> trust;
  /// Host name → address used in place of a lookup.
  std::map<std::string, std::string> resolve;
};

/// Whether `host` really serves its page from this network: a GET of "https://" + host + "/" (the
/// account host: "/static/app.js") that answers below 500 and delivers `probeBytes` of body within
/// `options.timeout`; it answers the moment those bytes have arrived, closing the connection
/// without reading on. A host that makes no valid address counts as loading. Fails only when the
/// caller is cancelled (with `operation_aborted`); runs on the caller's executor.
boost::asio::awaitable<bool> hostLoads(std::string host, ProbeOptions options = {});

/// The address to open: an "https" address whose host has a front is moved there unless `loads`
/// says its host loads; any other address comes back unchanged without a probe. Fails only when
/// the caller is cancelled during the probe (with `operation_aborted`). Runs on the caller's
/// executor; its only wait is the probe.
boost::asio::awaitable<std::string> reachable(std::string address, Probe loads);
/// The same with `hostLoads` and its default options as the probe.
boost::asio::awaitable<std::string> reachable(std::string address);

}  // namespace wren::LinkFront
