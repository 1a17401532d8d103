#pragma once
// Local sites: per-country IPv4 routes that bypass the tunnel, with a priority head. The stored list,
// the service's answer, the provider's instruction, and the rules around them.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

namespace wren {

namespace LocalSites {

inline constexpr std::int64_t maxRoutes = 1500;
inline constexpr std::int64_t priorityDefault = 300;
inline constexpr std::int64_t priorityMax = 1000;
inline constexpr double maxAge = 86400;  ///< seconds a stored list stays fresh
inline constexpr double tailAfter = 2.0;
/// Countries where local sites are on when the user has not chosen.
const std::set<std::string>& defaultOn();

/// The list as stored after a fetch (keychain item "local_routes_json"); `fetchedAt` in Unix seconds.
struct List {
  std::string country;
  std::int64_t version = 0;
  std::vector<std::string> routes;
  std::int64_t priority = 0;
  double fetchedAt = 0;

  /// Younger than `maxAge` at `nowUnix`.
  bool isFresh(double nowUnix) const { return nowUnix - fetchedAt < maxAge; }
  friend bool operator==(const List&, const List&) = default;
  static List read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// Whether local sites apply: never without a country; the user's choice when made; else whether the
/// country is one of `defaultOn` (exact text).
bool isOn(std::optional<bool> choice, const std::optional<std::string>& country);
/// How many routes at the head count as priority: at most `total` (never below 0) and at most the
/// service's count (300 when it gives none or a non-positive one, at most 1000).
std::int64_t priorityCount(std::int64_t total, std::int64_t server);
/// The routes of the form a.b.c.d/p (p 8..32, each number 0..255, empty pieces ignored), unchanged and
/// in order.
std::vector<std::string> clean(const std::vector<std::string>& routes);

}  // namespace LocalSites

/// The service's answer to the local-routes call.
struct LocalRoutesAnswer {
  std::string country;
  std::optional<std::int64_t> version;
  std::vector<std::string> routes;
  std::optional<std::int64_t> priority;

  friend bool operator==(const LocalRoutesAnswer&, const LocalRoutesAnswer&) = default;
  static LocalRoutesAnswer read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The instruction for the provider (keychain item "local_sites_json", start option "local_sites").
struct LocalSitesUpdate {
  bool on = false;
  std::string country;
  std::vector<std::string> routes;
  std::int64_t priority = 0;

  std::vector<std::string> fullRoutes() const;
  std::vector<std::string> priorityRoutes() const;
  bool hasTail() const;
  friend bool operator==(const LocalSitesUpdate&, const LocalSitesUpdate&) = default;
  static LocalSitesUpdate read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
