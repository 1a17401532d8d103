// The headers every request carries, whatever road takes it, and the candidate URLs of a path on the
// base URL.

#include "core/api/ApiClient.h"

#include "core/keys/RequestProof.h"
#include "platform/async/BlockingPool.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>

namespace wren {

namespace {

// Unauthenticated paths that still prove the device: the token refresh and the device-code calls.
constexpr std::array<std::string_view, 2> provenPrefixes{"/v1/sessions/refresh", "/v1/sessions/tv/"};

ApiError signInFirst() { return ApiError(401, "unauthorized", "Please sign in."); }

}  // namespace

// Builds the headers in order: the fixed ones, the bearer token, then the proof, which covers
// method, path and body. Throws the 401 before anything is signed when an authenticated call has
// no token.
boost::asio::awaitable<RoadHeaders> ApiClient::requestHeaders(std::string method, std::string path,
                                                              std::optional<Bytes> body, bool authenticated,
                                                              std::optional<std::string> bearer) {
  RoadHeaders h;
  h["X-Wren-Version"] = config_.appVersion;
  h["X-Wren-Platform"] = config_.platform;
  h["X-Wren-Caps"] = std::string(capabilities);
  h["Accept-Language"] = language();
  if (body) h["Content-Type"] = "application/json";
  bool prove = authenticated;
  if (authenticated) {
    // The caller's token wins; the keychain is read only without one.
    std::optional<std::string> token = std::move(bearer);
    if (!token) token = co_await keychain_.string(Keychain::Key::accessToken);
    if (!token) throw signInFirst();
    h["Authorization"] = "Bearer " + *token;
  } else {
    // Matched by prefix: "/v1/sessions/tv/redeem" is proven, while "/v1/sessions/tv" without the
    // last slash is not.
    prove = std::any_of(provenPrefixes.begin(), provenPrefixes.end(),
                        [&](std::string_view p) { return path.starts_with(p); });
  }
  if (!prove) co_return h;
  // The keychain may keep signing waiting on a locked keyring: off the strand.
  auto signing = offload(env_.blocking, [keychain = keychain_.keychain(), &env = env_, method, path,
                                         body = body.value_or(Bytes{}), create = !config_.isExtension]() mutable {
    // The job owns copies of method, path and body, but env is a reference and must outlive it. A
    // missing body is signed as empty bytes.
    return RequestProof::sign(keychain, env, method, path, body, create);
  });
  auto proof = co_await std::move(signing);
  for (auto& [name, value] : proof.asDictionary()) h[name] = value;
  co_return h;
}

// One URL per usable port, in the order to try them: no explicit port first, then the configured
// fallbacks, with a remembered port moved to the front. An unparsable base URL gives an empty
// list.
std::vector<std::string> ApiClient::candidateURLs(std::string_view path, std::optional<std::int64_t> remembered) const {
  std::string_view pathPart = path;
  std::optional<std::string_view> query;
  if (auto q = path.find('?'); q != std::string_view::npos) {
    pathPart = path.substr(0, q);
    // A bare trailing "?" counts as no query, so it is dropped from the URL.
    if (q + 1 < path.size()) query = path.substr(q + 1);
  }
  std::vector<std::optional<std::int64_t>> ports{std::nullopt};
  for (auto p : config_.fallbackPorts) ports.emplace_back(p);
  if (remembered) {
    auto it = std::find(ports.begin() + 1, ports.end(), std::optional<std::int64_t>(*remembered));
    // Moves one entry and keeps the others in order: none, 8443, 2053 with 2053 remembered becomes
    // 2053, none, 8443. A remembered port that is no longer configured changes nothing.
    if (it != ports.end()) std::rotate(ports.begin(), it, it + 1);
  }
  std::vector<std::string> urls;
  auto base = boost::urls::parse_uri(config_.baseURL);
  if (!base) return urls;
  for (const auto& port : ports) {
    // Checked before the cast to 16 bits, which would turn 65536 into 0.
    if (port && (*port < 1 || *port > 65535)) continue;
    try {
      boost::urls::url u(*base);
      u.set_encoded_path(pathPart);
      if (query) {
        u.set_encoded_query(*query);
      } else {
        u.remove_query();
      }
      u.remove_fragment();
      if (port) {
        u.set_port_number(static_cast<std::uint16_t>(*port));
      } else {
        // Also removes a port written in the base URL, so this candidate uses the scheme's
        // default.
        u.remove_port();
      }
      urls.emplace_back(u.buffer());
    } catch (const std::exception&) {
      // A path or query with bad percent-escapes forms no URL; the other ports would not either.
    }
  }
  return urls;
}

// path is taken by value so that it stays alive while the remembered port is awaited.
boost::asio::awaitable<std::vector<std::string>> ApiClient::candidateURLs(std::string path) {
  auto remembered = co_await rememberedPort();
  co_return candidateURLs(path, remembered);
}

}  // namespace wren
