#pragma once
// The first phase of a tunnel-key rotation against the service, and the follow-up calls that tell
// the service about a rotation's end. The rotation state itself is `KeyRotation`.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/env/Environment.h"
#include "core/store/Keychain.h"

namespace wren {

class KeyRotationApi;
class TaskSet;

namespace KeyRotationService {

/// The wait before a follow-up call, and before its one retry.
inline constexpr std::chrono::seconds tellDelay{5};
inline constexpr std::chrono::seconds tellRetryDelay{30};

/// Runs the first phase when a rotation is due (the tunnel key is a day old and nothing rests),
/// forced, or still waiting for the service's answer: makes and stores a pending key pair when there
/// is none, sends it with `api.rotateKey` and stores the profiles of the answer. True when a pending
/// key with profiles is ready to be adopted.
///
/// Without a refresh token or either tunnel key it does nothing. The first check starts the rotation
/// clock; a pending key older than `KeyRotation::pendingStale` is dropped first. No road to the
/// service (ApiError status 0) leaves everything as it was, so the key is sent again at a later check;
/// any other failure rests automatic rotation for `KeyRotation::restAfterRefusal` and keeps the key;
/// an answer without profiles drops the key and rests as long. An answer for a key that was replaced
/// or dropped meanwhile is ignored. `now` is the time of the whole check.
///
/// Runs on the caller's executor; the keychain work runs on `env.blocking`. Never throws for the
/// service's or the state's failures. Cancelling the awaiting coroutine while the call runs ends the
/// check with `operation_aborted` and changes nothing more. `api` must outlive the operation.
boost::asio::awaitable<bool> prepareIfDue(Environment env, KeyRotationApi& api, Keychain keychain,
                                          std::optional<std::string> network, bool force,
                                          std::chrono::system_clock::time_point now);

/// A follow-up call to the service; its failure is dropped.
using Call = std::function<boost::asio::awaitable<void>()>;

/// Starts `call` in `background` and returns at once: after `tellDelay` the call runs, and when it
/// fails, once more after `tellRetryDelay`; the caller is never told the outcome. Waits go through
/// `env.clock`. The task captures nothing of the caller but `call`; it ends when the set is cancelled
/// or stopped (its owner is going away), also while it waits.
void tell(TaskSet& background, const Environment& env, Call call);

}  // namespace KeyRotationService
}  // namespace wren
