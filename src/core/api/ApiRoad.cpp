#include "core/api/ApiRoad.h"

#include <boost/url/parse.hpp>

namespace wren {

ApiRoad ApiRoad::base(std::string url, bool backup) {
  ApiRoad r;
  r.kind = Kind::base;
  r.url = std::move(url);
  r.backup = backup;
  return r;
}

ApiRoad ApiRoad::relay(std::string host, std::int64_t port, bool backup) {
  ApiRoad r;
  r.kind = Kind::relay;
  r.host = std::move(host);
  r.port = port;
  r.backup = backup;
  return r;
}

ApiRoad ApiRoad::edge(std::string host, bool backup) {
  ApiRoad r;
  r.kind = Kind::edge;
  r.host = std::move(host);
  r.backup = backup;
  return r;
}

std::string ApiRoad::key() const {
  switch (kind) {
    case Kind::relay: return "relay:" + host + ":" + std::to_string(port);
    case Kind::edge: return "edge:" + host;
    case Kind::base: break;
  }
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return "base:" + url;
  // The host as the URL writes it (an IPv6 address keeps its brackets), so keys of one road agree
  // whatever the text around it.
  std::string host(parsed->encoded_host_address());
  if (parsed->host_type() == boost::urls::host_type::ipv6) host = "[" + host + "]";
  std::string port = parsed->has_port() ? std::string(parsed->port()) : std::string("443");
  return "base:" + host + ":" + port;
}

}  // namespace wren
