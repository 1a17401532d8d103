#include "core/keys/KeyRotationService.h"

#include <boost/asio/this_coro.hpp>

#include <exception>
#include <map>
#include <utility>

#include "core/api/ApiError.h"
#include "core/keys/KeyRotation.h"
#include "core/keys/KeyRotationApi.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/Aborted.h"
#include "platform/async/Clock.h"
#include "platform/async/TaskSet.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"

namespace wren::KeyRotationService {
namespace {

namespace asio = boost::asio;

// No road reached the service: nothing was refused, so nothing rests.
bool isUnreachable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    return e.status == 0;
  } catch (...) {
    return false;
  }
}

// Runs `call` once; false when it failed for any reason but cancellation, which ends the task.
asio::awaitable<bool> attempt(const Call& call) {
  std::exception_ptr failure;
  try {
    co_await call();
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  auto state = co_await asio::this_coro::cancellation_state;
  if (isOperationAborted(failure) || state.cancelled() != asio::cancellation_type::none) std::rethrow_exception(failure);
  co_return false;
}

asio::awaitable<void> followUp(Clock& clock, Call call) {
  co_await clock.sleep(tellDelay);
  const bool done = co_await attempt(call);
  if (done) co_return;
  co_await clock.sleep(tellRetryDelay);
  co_await attempt(call);
}

// Changes the stored state as one read-modify-write under the store's inter-process lock, so a
// second process (or store) checking at the same moment sees this change, never the state before it.
// An unreadable state counts as the empty one, as `KeyRotation::load` reads it; a state `change`
// leaves as it was is not written. False when the store could not be read.
bool changeState(Keychain& keychain, const std::function<void(KeyRotation&)>& change) {
  return keychain.modify(Keychain::Key::rotationState, [&](std::optional<Bytes> current) -> std::optional<Bytes> {
    KeyRotation state;
    if (current) {
      try {
        state = json::decode<KeyRotation>(asString(*current));
      } catch (const json::Error&) {
      }
    }
    const KeyRotation before = state;
    change(state);
    if (state == before) return current;
    try {
      return toBytes(json::encode(state));
    } catch (const json::Error&) {
      return std::nullopt;  // as `KeyRotation::save`: a state that cannot be written is deleted
    }
  });
}

// The rotation's steps up to the call, over the keychain (blocking). `send` empty: the check ends
// with `result` and no call. The pending key is made and stored in the same change that found none,
// so two checks at once send the same key.
struct Start {
  bool result = false;
  std::string current;
  std::string send;
};

Start begin(Keychain& keychain, bool force, KeyRotation::Time now) {
  const auto refreshToken = keychain.string(Keychain::Key::refreshToken);
  const auto tunnelPublicKey = keychain.string(Keychain::Key::tunnelPublicKey);
  const auto tunnelPrivateKey = keychain.string(Keychain::Key::tunnelPrivateKey);
  if (!refreshToken || !tunnelPublicKey || !tunnelPrivateKey) return {};

  Start start;
  changeState(keychain, [&](KeyRotation& state) {
    start = {};
    if (!state.keyMadeAt) state.keyMadeAt = ReferenceDate::from(now);
    if (state.isStale(now)) state.abort(std::chrono::seconds::zero(), now);
    if (!force && !state.due(now, true) && !state.awaiting(now)) return;
    if (state.pending && !state.pending->profiles.empty()) {
      start.result = true;
      return;
    }
    if (!state.pending) {
      auto pair = KeyRotation::newKeypair();
      state.pending = KeyRotation::Pending{std::move(pair.privateKey), std::move(pair.publicKey),
                                           ReferenceDate::from(now), {}};
    }
    start.current = *tunnelPublicKey;
    start.send = state.pending->publicKey;
  });
  return start;
}

// The service's answer for the key `sent`, over the keychain (blocking). The state may have moved on
// while the call ran (a promotion, an abort, a newer key): an answer for another key must not undo
// that.
bool settle(Keychain& keychain, const std::string& sent, std::map<std::string, DeviceProfile>& profiles,
            KeyRotation::Time now) {
  bool ready = false;
  changeState(keychain, [&](KeyRotation& latest) {
    ready = false;
    if (!latest.pending || latest.pending->publicKey != sent) return;
    if (profiles.empty()) {
      latest.abort(KeyRotation::restAfterRefusal, now);
      return;
    }
    latest.pending->profiles = profiles;
    ready = true;
  });
  return ready;
}

void rest(Keychain& keychain, KeyRotation::Time now) {
  changeState(keychain, [&](KeyRotation& latest) { latest.refused(now); });
}

}  // namespace

asio::awaitable<bool> prepareIfDue(Environment env, KeyRotationApi& api, Keychain keychain,
                                   std::optional<std::string> network, bool force,
                                   std::chrono::system_clock::time_point now) {
  auto beginning = [&] { return begin(keychain, force, now); };
  auto starting = offload(env.blocking, std::move(beginning));
  const Start start = co_await std::move(starting);
  if (start.send.empty()) co_return start.result;

  std::map<std::string, DeviceProfile> profiles;
  std::exception_ptr failure;
  try {
    profiles = co_await api.rotateKey(start.current, start.send, network);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isOperationAborted(failure)) std::rethrow_exception(failure);
    if (isUnreachable(failure)) co_return false;
    auto resting = [&] { rest(keychain, now); };
    auto putting = offload(env.blocking, std::move(resting));
    co_await std::move(putting);
    co_return false;
  }
  auto settling = [&] { return settle(keychain, start.send, profiles, now); };
  auto settled = offload(env.blocking, std::move(settling));
  co_return co_await std::move(settled);
}

void tell(TaskSet& background, const Environment& env, Call call) {
  background.spawn(followUp(env.clock, std::move(call)));
}

}  // namespace wren::KeyRotationService
