// The service gate (errors that concern the whole app become its notice) and the end of a session
// the service ended.

#include "app/model/AppModel.h"

#include "core/platform/Platform.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"

namespace wren {

// Turns a service error that concerns the whole app into a notice and returns true; false leaves
// the error to the caller. Status 426 and maintenance also disconnect a tunnel that is on or busy,
// while the other codes leave it as it is. sessionEnded handles the end of a session instead: it
// signs out here and explains the two codes it knows.
bool AppModel::gate(const ApiError& error) {
  auto stopTunnel = [this] {
    if (tunnel_.state().isOn() || tunnel_.state().isBusy()) tunnel_.disconnect();
  };
  if (error.status == 426) {
    stopTunnel();
    auto url = error.updateUrl();
    // The link in the error wins over the one held in status_; the notice may still end up without
    // any.
    if (!url) url = status_.updateUrl;
    setNotice(Notice::retired(L(error.message), url));
    return true;
  }
  if (error.code == "maintenance") {
    stopTunnel();
    setNotice(Notice::maintenance("Wren is under maintenance", L(error.message), std::nullopt));
    return true;
  }
  const char* title = nullptr;
  if (error.code == "region_blocked") {
    title = "Not available here";
  } else if (error.code == "account_disabled") {
    title = "Account disabled";
  } else if (error.code == "rate_limited" || error.code == "signup_limit") {
    title = "Too many attempts";
  }
  if (!title) return false;
  setNotice(Notice::error(title, L(error.message)));
  return true;
}

boost::asio::awaitable<void> AppModel::sessionEnded(std::optional<ApiError> error) {
  auto self = shared_from_this();
  // Awaited before a notice is set, so the explanation comes after everything the sign-out does.
  co_await signedOutLocally(true);
  if (!error) co_return;
  if (error->code == "device_removed") {
    setNotice(Notice::error(fill(L("This {0} was removed"), {L(Platform::deviceWord)}),
                            "It was removed from your account on another device. Sign in again to use Wren here."));
  } else if (error->code == "signed_out_everywhere") {
    setNotice(Notice::error("Signed out",
                            "You signed out of your other devices from another device. Sign in again to use Wren here."));
  }
}

}  // namespace wren
