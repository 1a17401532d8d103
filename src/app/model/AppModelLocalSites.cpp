// Local sites: the user's choice, the network's country it depends on, and the instruction the
// provider reads before each connect (which routes of the country's list bypass the tunnel).

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "app/model/OrderedWrites_p.h"
#include "core/env/Environment.h"
#include "core/split/LocalSites.h"
#include "core/store/NetworkCountry.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"

namespace wren {

std::optional<std::string> AppModel::localSitesCountry() {
  const WallTime at = now();
  // A read in the future (the clock was set back) is reused too, until the clock catches up.
  if (!localCountryReading_ && (!localCountryAsked_ || at - *localCountryAsked_ >= timing_.localCountryReuse)) {
    localCountryAsked_ = at;
    localCountryReading_ = true;
    spawn(localCountryTask(weak_from_this()));
  }
  return localCountry_;
}

boost::asio::awaitable<std::optional<std::string>> AppModel::readLocalCountry() {
  auto self = shared_from_this();
  const WallTime at = now();
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_, at] { return NetworkCountry::load(k, at); });
  std::optional<std::string> country = co_await std::move(reading);
  localCountryAsked_ = at;
  if (country != localCountry_) setLocalCountry(country);
  co_return country;
}

boost::asio::awaitable<void> AppModel::localCountryTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  struct Done {
    AppModel& model;
    ~Done() { model.localCountryReading_ = false; }
  } done{*self};
  co_await self->readLocalCountry();
}

bool AppModel::localSitesOn() { return LocalSites::isOn(localSitesChoice_, localSitesCountry()); }

boost::asio::awaitable<void> AppModel::prepareLocalSites() {
  auto self = shared_from_this();
  // Read afresh for the provider (away from the main executor), and published.
  auto country = co_await readLocalCountry();
  LocalSitesUpdate update;
  if (country && !country->empty()) {
    auto loading = modeldetail::keychainWork(env_.blocking, [k = keychain_] { return SharedStore::loadLocalList(k); });
    std::optional<LocalSites::List> stored = co_await std::move(loading);
    std::optional<LocalSites::List> sameCountry;
    if (stored && stored->country == *country) sameCountry = stored;
    std::optional<LocalSites::List> list;
    if (localSitesOn()) {
      double nowUnix = std::chrono::duration<double>(now().time_since_epoch()).count();
      if (sameCountry && sameCountry->isFresh(nowUnix)) {
        list = sameCountry;
      } else {
        try {
          auto answer = co_await api_.localRoutes(*country);
          if (answer.country == *country) list = std::move(answer);
        } catch (const std::exception&) {
          if (isOperationAborted(std::current_exception())) throw;
          // The service cannot be asked now: an older list of the same country still serves.
          list = sameCountry;
        }
      }
    } else {
      list = sameCountry;
    }
    // The choice, or the network's country, may have changed while the service was asked.
    update.on = localSitesOn() && list.has_value();
    update.country = *country;
    if (list) {
      update.routes = list->routes;
      update.priority = list->priority;
    }
  }
  auto writing = modeldetail::orderedWrite(env_.blocking, localSitesWrites_,
                                           [k = keychain_, update]() mutable { SharedStore::save(update, k); });
  co_await std::move(writing);
}

}  // namespace wren
