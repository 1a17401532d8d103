#pragma once
// Sign-in with the platform's own account service: the request (e-mail scope and a nonce from the
// app model) goes to a provider, whose answer the app model turns into a session. This desktop has
// no such provider, so no screen offers the method; the coordinator is complete for a build that
// brings one, and the tests drive it over a fake provider.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wren {

class TaskSet;

/// What the provider answers on success.
struct PlatformAuthorization {
  /// The provider's identity token (UTF-8), when it gave one.
  std::optional<std::string> identityToken;
  std::optional<std::string> authorizationCode;
};

/// What the provider answers on failure.
struct PlatformAuthorizationError {
  /// The provider's code for a request the user cancelled.
  static constexpr std::int64_t cancelledCode = 1001;
  std::int64_t code = 0;
  std::string description;
};

struct PlatformAuthorizationRequest {
  std::vector<std::string> scopes;
  std::string nonce;
};

/// The platform's account service. Main executor.
class PlatformAccountProvider {
 public:
  using Result = std::variant<PlatformAuthorization, PlatformAuthorizationError>;
  virtual ~PlatformAccountProvider() = default;
  /// Presents the request over the main window; `done` is called once, on the main executor.
  virtual void perform(PlatformAuthorizationRequest request, std::function<void(Result)> done) = 0;
};

/// The app model as this sign-in uses it. Main executor.
class PlatformAccountHost {
 public:
  virtual ~PlatformAccountHost() = default;
  /// Warms a road and keeps a fresh nonce; returns the text the request carries (its SHA-256, hex).
  virtual std::string beginPlatformSignIn() = 0;
  /// Signs in with the authorization; reports its own failures.
  virtual boost::asio::awaitable<void> signIn(PlatformAuthorization authorization) = 0;
  virtual void showError(std::string title, std::string message) = 0;
  virtual void raiseWindow() = 0;
};

class PlatformAccountCoordinator {
 public:
  PlatformAccountCoordinator(boost::asio::any_io_executor executor, PlatformAccountProvider& provider);
  ~PlatformAccountCoordinator();
  PlatformAccountCoordinator(const PlatformAccountCoordinator&) = delete;
  PlatformAccountCoordinator& operator=(const PlatformAccountCoordinator&) = delete;

  /// Builds the request (e-mail only, the host's nonce), raises the window and performs it. A second
  /// start while one runs replaces the one held. The host is held weakly. Main executor.
  void start(const std::shared_ptr<PlatformAccountHost>& host);
  /// Whether a request waits for the provider's answer.
  bool inFlight() const;
  /// Ends the sign-ins handed to the host and waits for them.
  boost::asio::awaitable<void> stop();

 private:
  void finished(std::uint64_t request, PlatformAccountProvider::Result result);

  PlatformAccountProvider& provider_;
  std::weak_ptr<PlatformAccountHost> host_;
  std::optional<std::uint64_t> inFlight_;
  std::uint64_t nextRequest_ = 0;
  std::unique_ptr<TaskSet> tasks_;
  std::shared_ptr<bool> alive_;
};

}  // namespace wren
