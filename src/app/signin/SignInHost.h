#pragma once
// What the sign-in flows need of the app model and of the desktop. The app model implements
// `SignInHost`, the API client stands behind `LinkService`, and the desktop's system actions behind
// `UrlOpener`; the flows see nothing else of them, so tests drive them over small fakes.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

namespace wren {

struct Account;
class ApiError;
struct LinkStarted;

/// The app model as the sign-in flows use it. Every member runs on the main executor.
class SignInHost {
 public:
  virtual ~SignInHost() = default;
  /// An account action or sign-in step is running.
  virtual bool busy() const = 0;
  virtual void setBusy(bool busy) = 0;
  /// Starts preparing a road to the API in the background and returns at once.
  virtual void warmRoadForSignIn() = 0;
  /// Completes when a sign-out that is still running has finished (at once when none runs).
  virtual boost::asio::awaitable<void> waitForSignOut() = 0;
  /// Turns the error into a notice page when it is one the app shows that way (retired build,
  /// maintenance, blocked region, disabled account, too many attempts); true when it did.
  virtual bool gate(const ApiError& error) = 0;
  /// Publishes the account as signed in with `method` ("browser", "email", ...), takes the pending
  /// action and starts the new session's background work. Returns at once.
  virtual void commitSession(const Account& account, const std::string& method) = 0;
  /// Brings the app's main window to the front.
  virtual void raiseWindow() = 0;
};

/// The service's device-code link operations (the API client's `linkStart/Poll/Redeem/Cancel`).
class LinkService {
 public:
  virtual ~LinkService() = default;
  /// Throws `ApiError` (code "network" for transport failures).
  virtual boost::asio::awaitable<LinkStarted> linkStart(std::string label) = 0;
  /// The status text of the poll answer; throws `ApiError`.
  virtual boost::asio::awaitable<std::string> linkPoll(std::string deviceCode) = 0;
  /// Stores the session the service hands out and returns its account; throws `ApiError`.
  virtual boost::asio::awaitable<Account> linkRedeem(std::string deviceCode) = 0;
  /// Never throws; the outcome is not reported.
  virtual boost::asio::awaitable<void> linkCancel(std::string deviceCode) = 0;
  /// Drops a session that a redemption stored although nobody wants it any more: clears it locally
  /// and signs it out at the service. Never throws.
  virtual boost::asio::awaitable<void> discardSession() = 0;
};

/// Hands an address to the user's default browser. Main executor.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  /// False when the desktop refused or no opener could be started.
  virtual bool open(const std::string& url) = 0;
  /// As `open`; when an open it reported as taken fails afterwards (the opener program ended with an
  /// error, having found no browser), `failed` runs once, later, on the main executor: never from
  /// within this call, never after the opener is gone. An opener that learns nothing later never calls
  /// it.
  virtual bool openWatched(const std::string& url, std::function<void()> failed) {
    (void)failed;
    return open(url);
  }
};

}  // namespace wren
