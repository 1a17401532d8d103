// Auto-connect: where it goes, when it runs at start-up and activation, the automatic move after a
// location could not be reached and the text that tells of it; and the favourite locations.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/geo/CountryName.h"
#include "core/text/TextLookup.h"
#include "core/tunnel/SharedStore.h"

namespace wren {

namespace {

// Marks a choice that names one location: "pick:" followed by the server id.
constexpr std::string_view pickPrefix = "pick:";

// Goes on searching behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: an empty one matches everywhere and the loop
// would not end.
void replaceAll(std::string& text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string AppModel::autoConnectChoice() const { return autoConnectTo_.empty() ? std::string("last") : autoConnectTo_; }

// An empty result means no particular location, and connect() then keeps the current selection.
// That covers "last", a fleet without a fastest server, and a picked server that is offline or
// gone. For example "pick:x1" yields "x1" only while x1 is in the fleet and online.
std::optional<std::string> AppModel::autoConnectTarget() const {
  std::string choice = autoConnectChoice();
  if (choice == "fastest") {
    if (auto fastest = fastestServer()) return fastest->id;
    return std::nullopt;
  }
  if (choice.starts_with(pickPrefix)) {
    std::string wanted = choice.substr(pickPrefix.size());
    for (const auto& s : fleet_) {
      if (s.id == wanted && s.isOnline()) return s.id;
    }
  }
  return std::nullopt;
}

AppModel::Fleet AppModel::autoConnectPlaces() const {
  Fleet places;
  for (const auto& s : fleet_) {
    if (s.isOnline()) places.push_back(s);
  }
  return places;
}

void AppModel::chooseAutoConnect(std::string choice) { setAutoConnectTo(std::move(choice)); }

std::optional<std::string> AppModel::autoMovedText() const {
  if (!autoMoved_) return std::nullopt;
  std::string text = L("{0} could not be reached. Now connected: {1}");
  replaceAll(text, "{0}", autoMoved_->from);
  replaceAll(text, "{1}", autoMoved_->to);
  return text;
}

// Only works out the move and changes nothing. A hop count of 0 or 1 still allows a move, 2 does
// not. Once autoMoved_ is set its first name is kept, so after A failed to B and B failed to C the
// text names A and C.
std::optional<AppModel::AutoMove> AppModel::nextAutoMove(bool unreachable) const {
  if (!unreachable || !autoStarted_ || userTurnedOff() || autoHops_ > 1) return std::nullopt;
  auto selected = selectedServer();
  if (!selected) return std::nullopt;
  auto fallback = fallbackServer();
  if (!fallback) return std::nullopt;
  std::string from = autoMoved_ ? autoMoved_->from : countryName(selected->country);
  std::string to = countryName(fallback->country);
  return AutoMove{*fallback, AutoMoved{std::move(from), std::move(to)}};
}

boost::asio::awaitable<void> AppModel::autoConnectIfWanted() {
  auto self = shared_from_this();
  if (!isSignedIn() || userTurnedOff() || notice_) co_return;
  struct Stored {
    bool plan = false;
    bool sessionOn = false;
  };
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_] {
    auto on = k.data(Keychain::Key::sessionOn);
    return Stored{SharedStore::loadPlan(k).has_value(), on && asString(*on) == "1"};
  });
  Stored stored = co_await std::move(reading);
  // Looked at again after the read: any of them may have changed meanwhile.
  if (!isSignedIn() || userTurnedOff() || notice_ || !stored.plan) co_return;
  const TunnelState& state = tunnel_.state();
  // A pause has to stop this here, because connect() would end it.
  if (state.isOn() || state.isBusy() || pausedUntil_) co_return;
  if (stored.sessionOn) {
    // The provider kept a session running when the app went: bring it back whatever auto-connect says.
    co_await connect(std::nullopt);
    co_return;
  }
  if (!autoConnect_) co_return;
  autoStarted_ = true;
  autoHops_ = 0;
  setAutoMoved(std::nullopt);
  // Tells connect() that this start is automatic, so it leaves autoStarted_ and autoMoved_ as set
  // above. The guard lowers the flag on an exception too; otherwise a later start by the user
  // would pass for an automatic one.
  autoConnecting_ = true;
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{autoConnecting_};
  co_await connect(autoConnectTarget());
}

void AppModel::toggleFavourite(const std::string& serverId) {
  IdSet next = favourites_;
  // erase() returns 0 when the id was not in the set, and only then is it added.
  if (!next.erase(serverId)) next.insert(serverId);
  setFavourites(std::move(next));
}

}  // namespace wren
