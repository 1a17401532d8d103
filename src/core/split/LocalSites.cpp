/*
 * Decides whether a country's routes bypass the tunnel and how many go first, filters malformed
 * routes, and maps the stored list, the answer and the instruction to and from JSON. One key table
 * per type serves both reading and writing, which keeps the two directions on the same keys.
 * Filtering is a separate call that the route methods of the update do not make.
 */
#include "core/split/LocalSites.h"

#include <algorithm>

#include "core/text/Decimal.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace LocalSites {
namespace {

std::vector<std::string_view> nonEmptyPieces(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t at = s.find(sep, start);
    std::size_t end = at == std::string_view::npos ? s.size() : at;
    if (end > start) out.push_back(s.substr(start, end - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

std::optional<std::int64_t> number(std::string_view s) { return text::parseDecimal(s); }

bool validRoute(std::string_view route) {
  auto halves = nonEmptyPieces(route, '/');
  if (halves.size() != 2) return false;
  auto prefix = number(halves[1]);
  // Both ends count: /8 and /32 pass, /7 and /33 do not. The value is tested for presence first,
  // since parsing may give none.
  if (!prefix || *prefix < 8 || *prefix > 32) return false;
  auto bytes = nonEmptyPieces(halves[0], '.');
  if (bytes.size() != 4) return false;
  return std::all_of(bytes.begin(), bytes.end(), [](std::string_view b) {
    auto n = number(b);
    return n && *n >= 0 && *n <= 255;
  });
}

}  // namespace

const std::set<std::string>& defaultOn() {
  static const std::set<std::string> countries{"RU", "IR"};
  return countries;
}

bool isOn(std::optional<bool> choice, const std::optional<std::string>& country) {
  // Comes before the user's choice, so even a choice of true gives false while the country is
  // unknown.
  if (!country || country->empty()) return false;
  if (choice) return *choice;
  return defaultOn().contains(*country);
}

std::int64_t priorityCount(std::int64_t total, std::int64_t server) {
  // With a total of 1500, a server count of 0 gives 300, 450 gives 450 and 5000 gives 1000; with a
  // total of 120 each of them gives 120.
  std::int64_t limit = server <= 0 ? priorityDefault : std::min(server, priorityMax);
  return std::max<std::int64_t>(0, std::min(total, limit));
}

std::vector<std::string> clean(const std::vector<std::string>& routes) {
  std::vector<std::string> out;
  for (const auto& r : routes)
    if (validRoute(r)) out.push_back(r);
  return out;
}

namespace {
const auto listKeys = json::table(                                   //
    json::required("country", &List::country),                      //
    json::required("version", &List::version).acceptWholeFloats(),  //
    json::required("routes", &List::routes),                        //
    json::required("priority", &List::priority).acceptWholeFloats(),  //
    json::required("fetchedAt", &List::fetchedAt));
}  // namespace

List List::read(const json::Value& v) { return listKeys.read(v); }
void List::write(json::Ordered& out) const { listKeys.write(*this, out); }

}  // namespace LocalSites

namespace {

// An answer may lack version or priority, while a stored List must have all five of its keys.
const auto answerKeys = json::table(                                            //
    json::required("country", &LocalRoutesAnswer::country),                    //
    json::optional("version", &LocalRoutesAnswer::version).acceptWholeFloats(),  //
    json::required("routes", &LocalRoutesAnswer::routes),                      //
    json::optional("priority", &LocalRoutesAnswer::priority).acceptWholeFloats());

// The provider reads these keys in this order.
const auto updateKeys = json::table(                                      //
    json::required("on", &LocalSitesUpdate::on),                          //
    json::required("country", &LocalSitesUpdate::country),                //
    json::required("routes", &LocalSitesUpdate::routes),                  //
    json::required("priority", &LocalSitesUpdate::priority).acceptWholeFloats());

}  // namespace

LocalRoutesAnswer LocalRoutesAnswer::read(const json::Value& v) { return answerKeys.read(v); }
void LocalRoutesAnswer::write(json::Ordered& out) const { answerKeys.write(*this, out); }
LocalSitesUpdate LocalSitesUpdate::read(const json::Value& v) { return updateKeys.read(v); }
void LocalSitesUpdate::write(json::Ordered& out) const { updateKeys.write(*this, out); }

std::vector<std::string> LocalSitesUpdate::fullRoutes() const {
  if (!on) return {};
  auto n = std::min<std::size_t>(routes.size(), LocalSites::maxRoutes);
  return {routes.begin(), routes.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<std::string> LocalSitesUpdate::priorityRoutes() const {
  if (!on) return {};
  // Capping the total by the same limit as fullRoutes makes the result a leading part of that
  // list, and keeps the end iterator inside routes.
  auto total = std::min<std::int64_t>(static_cast<std::int64_t>(routes.size()), LocalSites::maxRoutes);
  auto n = LocalSites::priorityCount(total, priority);
  return {routes.begin(), routes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// With 1500 routes and a priority of 0 the head is 300 long and 1200 remain, so there is a tail;
// with 200 routes the head covers them all. Both calls copy their routes just to compare the
// sizes.
bool LocalSitesUpdate::hasTail() const { return on && priorityRoutes().size() < fullRoutes().size(); }

}  // namespace wren
