#pragma once
// What the in-app third-party sign-in needs around it: the app model's side, and the token endpoint's
// HTTP exchange. The app model and the URL session implement these; tests use fakes.

#include <boost/asio/awaitable.hpp>

#include <string>

#include "platform/async/Clock.h"

namespace wren {

/// The app model as the third-party sign-in uses it. Main executor.
class ThirdPartySignInHost {
 public:
  virtual ~ThirdPartySignInHost() = default;
  /// Starts preparing a road to the API in the background; returns at once.
  virtual void warmRoadForSignIn() = 0;
  /// Signs in with the provider's ID token; reports its own failures.
  virtual boost::asio::awaitable<void> signInGoogle(std::string idToken) = 0;
  /// Puts up the error notice with `title` and `message` as written.
  virtual void showError(std::string title, std::string message) = 0;
  /// Brings the app's main window to the front.
  virtual void raiseWindow() = 0;
};

/// A form POST to a token endpoint.
class FormPoster {
 public:
  struct Reply {
    int status = 0;
    std::string body;
  };
  virtual ~FormPoster() = default;
  /// Sends `body` as "application/x-www-form-urlencoded" (UTF-8) to `url`, nothing stored on disk,
  /// within `timeout`. A transport failure throws an exception whose text is for the user.
  virtual boost::asio::awaitable<Reply> post(std::string url, std::string body, Clock::Duration timeout) = 0;
};

}  // namespace wren
