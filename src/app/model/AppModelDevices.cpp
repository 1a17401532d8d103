// The account's devices (list, replace or remove, sign out the others) and tracker blocking.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/text/TextLookup.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"

namespace wren {

namespace {

/// Rethrows the caller's cancellation; anything else is the caller's to handle.
void keepCancellation(const std::exception_ptr& e) {
  if (isOperationAborted(e)) std::rethrow_exception(e);
}

}  // namespace

boost::asio::awaitable<void> AppModel::loadDevices() {
  auto self = shared_from_this();
  auto keys = tunnelKeys();
  auto publicKey = (co_await std::move(keys)).second;
  std::optional<ApiError> lost;
  try {
    setDeviceSlots(co_await api_.devices(publicKey));
  } catch (const ApiError& e) {
    if (e.isAuthLoss()) lost = e;
  } catch (...) {
    keepCancellation(std::current_exception());
  }
  // A coroutine cannot await inside a handler.
  if (lost) co_await sessionEnded(*lost);
}

boost::asio::awaitable<std::optional<std::string>> AppModel::replaceDevice(DeviceSlot slot, bool deviceLimitFlow) {
  auto self = shared_from_this();
  setBusy(true);
  auto keys = tunnelKeys();
  auto publicKey = (co_await std::move(keys)).second;
  std::exception_ptr failure;
  try {
    co_await api_.replaceDevice(slot.id, publicKey);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isOperationAborted(failure)) {
    setBusy(false);
    std::rethrow_exception(failure);
  }
  if (!failure) {
    co_await loadDevices();
    if (notice_ && notice_->is<Notice::DeviceLimit>()) {
      setNotice(std::nullopt);
      co_await connect(std::nullopt);
    }
    setBusy(false);
    co_return std::nullopt;
  }
  auto text = errorText(failure);
  if (!text) {
    // The gate shows its own notice.
    setBusy(false);
    co_return std::nullopt;
  }
  // A refusal of the service is the caller's failure, with its message. Only on the device-limit
  // page does an account found below its limit count as done: the slot it needed is free.
  std::optional<DeviceSlots> slots;
  try {
    slots = co_await api_.devices(publicKey);
  } catch (...) {
    keepCancellation(std::current_exception());
  }
  if (!slots) {
    setBusy(false);
    co_return text;
  }
  setDeviceSlots(*slots);
  if (!deviceLimitFlow || slots->atLimit) {
    setBusy(false);
    co_return text;
  }
  if (notice_ && notice_->is<Notice::DeviceLimit>()) {
    setNotice(std::nullopt);
    co_await connect(std::nullopt);
  }
  setBusy(false);
  co_return std::nullopt;
}

boost::asio::awaitable<void> AppModel::setDnsBlocking(bool on) {
  auto self = shared_from_this();
  setBusy(true);
  std::optional<Account> account;
  std::exception_ptr failure;
  try {
    account = co_await api_.setDnsBlocking(on);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isOperationAborted(failure)) {
      setBusy(false);
      std::rethrow_exception(failure);
    }
    if (auto text = errorText(failure)) setNotice(Notice::error("Couldn’t change the setting", *text));
    setBusy(false);
    co_return;
  }
  setAccount(std::move(account));
  // The plans were made under the old setting: they go (on the blocking pool) before a reconnect
  // could dial one.
  auto clearing = modeldetail::keychainWork(env_.blocking, [k = keychain_]() mutable { SharedStore::clearAllPlans(k); });
  co_await std::move(clearing);
  setHasConfig(false);
  needsFreshPlan_.clear();
  for (const auto& s : fleet_) needsFreshPlan_.insert(s.id);
  if (tunnel_.state().isOn() || tunnel_.state().isBusy()) co_await connect(std::nullopt);
  setBusy(false);
}

boost::asio::awaitable<std::optional<std::string>> AppModel::signOutOtherDevices() {
  auto self = shared_from_this();
  setBusy(true);
  auto keys = tunnelKeys();
  auto publicKey = (co_await std::move(keys)).second;
  std::exception_ptr failure;
  try {
    co_await api_.signOutOtherDevices(publicKey);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isOperationAborted(failure)) {
      setBusy(false);
      std::rethrow_exception(failure);
    }
    auto text = errorText(failure);
    setBusy(false);
    co_return text;
  }
  co_await loadDevices();
  setBusy(false);
  co_return std::nullopt;
}

}  // namespace wren
