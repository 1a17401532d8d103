// The split tunnel: the user's list of sites and addresses that bypass the VPN, its resolved
// addresses, the record the provider reads and the message a running tunnel gets; and the kill
// switch turned off so that the list applies.

#include "app/model/AppModel.h"

#include <boost/system/system_error.hpp>

#include <algorithm>

#include "app/model/AppModelKeys_p.h"
#include "app/model/OrderedWrites_p.h"
#include "core/env/Environment.h"
#include "core/split/SkipList.h"
#include "core/tunnel/SharedStore.h"

namespace wren {

namespace {

// Rethrows the captured exception to sort it by type: a `SkipList::Problem` brings its own
// message, and anything else is reported with the text for an invalid entry. Callers therefore
// always get a text to show, whatever `normalize` threw.
std::string problemText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SkipList::Problem& p) {
    return p.message();
  } catch (...) {
  }
  return SkipList::Problem(SkipList::Problem::Kind::invalid).message();
}

}  // namespace

// Returns no value on success and the text to show on failure. The new entry is normalized
// together with the whole list on a copy, so a refused entry leaves `skipList_` as it was.
std::optional<std::string> AppModel::addSkip(const std::string& entry) {
  // Checked before normalizing, so a full list refuses even an entry it already holds.
  if (skipList_.size() >= SkipList::maxEntries) return SkipList::Problem(SkipList::Problem::Kind::tooMany).message();
  Strings candidate = skipList_;
  candidate.push_back(entry);
  Strings cleaned;
  try {
    cleaned = SkipList::normalize(candidate);
  } catch (...) {
    return problemText(std::current_exception());
  }
  // When normalizing gives back the list already held, nothing is stored or pushed, and the call
  // still counts as a success.
  if (cleaned != skipList_) setSkip(std::move(cleaned));
  return std::nullopt;
}

// Matches by exact text, so `entry` must be spelled as the list holds it. With no match the same
// list is still set, which resolves and pushes it again.
void AppModel::removeSkip(const std::string& entry) {
  Strings kept;
  for (const auto& e : skipList_) {
    if (e != entry) kept.push_back(e);
  }
  setSkip(std::move(kept));
}

// Replaces the whole list or nothing: one entry that `normalize` throws on keeps the old list in
// full.
boost::asio::awaitable<std::optional<std::string>> AppModel::editSkipList(Strings entries) {
  Strings cleaned;
  try {
    cleaned = SkipList::normalize(entries);
  } catch (...) {
    co_return problemText(std::current_exception());
  }
  if (cleaned != skipList_) setSkip(std::move(cleaned));
  co_return std::nullopt;
}

// The addresses are cleared because they were resolved for the old list; the spawned push fills
// them again for the new one.
void AppModel::setSkip(Strings list) {
  setSkipList(std::move(list));
  skipAddresses_.clear();
  spawn(skipTask(weak_from_this()));
}

boost::asio::awaitable<void> AppModel::skipTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->pushSkip();
}

// `resolveSites_`, when set, takes the place of the real lookup and its time limit.
boost::asio::awaitable<AppModel::Strings> AppModel::resolveSites(Strings sites) {
  if (resolveSites_) co_return co_await resolveSites_(std::move(sites));
  co_return co_await SkipList::resolve(std::move(sites), env_,
                                       std::chrono::duration_cast<std::chrono::milliseconds>(timing_.skipResolveLimit));
}

boost::asio::awaitable<void> AppModel::pushSkip() {
  auto self = shared_from_this();
  // This copy is compared with `skipList_` after the lookup, which may take long enough for the
  // user to edit the list.
  Strings pushed = skipList_;
  Strings sites = SkipList::sites(pushed);
  Strings resolved;
  if (!sites.empty()) resolved = co_await resolveSites(std::move(sites));
  // The list changed meanwhile: that change pushes the newer list itself.
  if (skipList_ != pushed) co_return;
  // Adds to the addresses already held, up to `maxAddresses`. Two sites that share an address add
  // it once.
  for (auto& address : resolved) {
    if (skipAddresses_.size() >= SkipList::maxAddresses) break;
    if (std::find(skipAddresses_.begin(), skipAddresses_.end(), address) == skipAddresses_.end()) {
      skipAddresses_.push_back(std::move(address));
    }
  }
  // One snapshot serves both the stored record and the running tunnel, so the two agree even if
  // the list changes during the write.
  SkipUpdate update{pushed, skipAddresses_};
  auto writing = modeldetail::orderedWrite(env_.blocking, skipWrites_,
                                           [k = keychain_, update]() mutable { SharedStore::save(update, k); });
  // The record is saved before the tunnel is told.
  co_await std::move(writing);
  co_await tunnel_.applySkip(update);
}

boost::asio::awaitable<void> AppModel::turnOffKillSwitchForSkip() {
  auto self = shared_from_this();
  setKillSwitch(false);
  const TunnelState& state = tunnel_.state();
  // With the tunnel neither on nor busy, the changed setting is enough and no reconnect follows.
  if (!state.isOn() && !state.isBusy()) co_return;
  // Copied before the waits, so the reconnect goes to the server selected when the switch was
  // turned off.
  auto serverId = selectedServerId_;
  tunnel_.disconnect();
  // Waits for the disconnect for at most `skipReconnectLooks` sleeps. The connect below runs even
  // when they are used up.
  for (int look = 0; look < timing_.skipReconnectLooks; ++look) {
    if (tunnel_.state().is(TunnelState::Kind::disconnected)) break;
    try {
      co_await clock_.sleep(timing_.skipReconnectLook);
    } catch (const boost::system::system_error&) {
      // An interrupted look counts as a finished one.
    }
  }
  co_await connect(std::move(serverId));
}

}  // namespace wren
