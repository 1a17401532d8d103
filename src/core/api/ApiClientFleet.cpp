// The fleet for the network's country, and the local routes of one country.

#include "core/api/ApiClientSend_p.h"

#include "core/api/CountryCode.h"
#include "core/telemetry/RoadReport.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/BlockingPool.h"

namespace wren {

boost::asio::awaitable<std::vector<FleetServer>> ApiClient::fleet() {
  auto country = co_await networkCountry();
  std::string path = country ? "/v1/fleet?cc=" + *country : std::string("/v1/fleet");
  auto request = get<FleetResponse>(std::move(path), true);
  FleetResponse reply = co_await std::move(request);
  rememberApiOrder(reply.apiOrder);
  // The edge list is refreshed beside the caller, never in its way.
  background_.spawn(refreshEdgesIfDue(false, env_.clock.wallNow()));
  co_return std::move(reply.servers);
}

boost::asio::awaitable<LocalSites::List> ApiClient::localRoutes(std::string country) {
  // The code becomes part of the path: anything but two letters could name another resource.
  if (!CountryCode::valid(country)) throw ApiError(0, "invalid_country", "Not a country code.");
  auto request = get<LocalRoutesAnswer>("/v1/local/" + country, false);
  LocalRoutesAnswer reply = co_await std::move(request);
  LocalSites::List list;
  list.country = reply.country;
  list.version = reply.version.value_or(0);
  list.routes = LocalSites::clean(reply.routes);
  list.priority = reply.priority.value_or(0);
  list.fetchedAt = RoadReport::unixSeconds(env_.clock.wallNow());
  if (reply.country == country && !list.routes.empty()) {
    auto storing = offload(env_.blocking, [keychain = keychain_.keychain(), list]() mutable {
      SharedStore::save(list, keychain);
    });
    co_await std::move(storing);
  }
  co_return list;
}

}  // namespace wren
