#pragma once
// The in-app sign-in with a Google account: the OAuth 2.0 authorisation-code flow with PKCE (S256)
// for an installed application. The browser opens Google's page; Google sends the browser back to
// the app's own URL scheme, which reaches `handle()`; the code is exchanged for an ID token, and the
// app model signs in with it.
//
// Nothing in this build starts the flow; `handle()` is the one live entry: the app's URL handler
// hands it every URL that is not ours, and with no sign-in waiting it answers false.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

class Clock;
class FormPoster;
class Random;
class ThirdPartySignInHost;
class UrlOpener;

class GoogleSignInBridge {
 public:
  static constexpr std::string_view authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
  static constexpr std::string_view tokenEndpoint = "https://oauth2.googleapis.com/token";
  /// Google's reversed-client-id schemes begin with this (compared case-sensitively).
  static constexpr std::string_view schemePrefix = "com.googleusercontent.apps.";
  /// How long an attempt waits for its redirect.
  static constexpr std::chrono::seconds redirectTimeout{300};
  /// The token exchange's time limit.
  static constexpr std::chrono::seconds tokenTimeout{20};

  /// The build's configuration: the client id and the app's URL schemes in their declared order.
  struct Config {
    std::string clientId;
    std::vector<std::string> schemes;
  };

  struct Deps {
    /// The main executor; the bridge and its time-outs run there.
    boost::asio::any_io_executor executor;
    Clock& clock;
    /// Verifier and state; a cryptographically secure source in the product.
    Random& random;
    UrlOpener& opener;
    FormPoster& poster;
    Config config;
  };

  explicit GoogleSignInBridge(Deps deps);
  ~GoogleSignInBridge();
  GoogleSignInBridge(const GoogleSignInBridge&) = delete;
  GoogleSignInBridge& operator=(const GoogleSignInBridge&) = delete;

  /// The redirect scheme: the first configured scheme with `schemePrefix`; empty when there is none.
  std::string scheme() const;
  /// Both the client id and the redirect scheme are there.
  bool isConfigured() const;

  /// Runs one sign-in to its end: a sign-in through the host, an error notice, or nothing. Never
  /// throws. A second call while one waits ends the first silently. Main executor.
  boost::asio::awaitable<void> signIn(ThirdPartySignInHost& host);

  /// Hands `url` to the waiting sign-in when its scheme is the redirect scheme (any letter case);
  /// true when it did. False for every other URL and whenever nothing waits. Main executor.
  bool handle(std::string_view url);

  /// The attempt counter (raised at each start).
  std::int64_t generation() const;
  /// Whether a sign-in waits for its redirect.
  bool waiting() const;
  /// Cancels the time-outs still running and waits for them to end.
  boost::asio::awaitable<void> stop();

  /// `n` random bytes in unpadded URL-safe Base64 (32 bytes: 43 characters, 16: 22).
  static std::string randomUrlSafe(Random& random, std::size_t n);
  /// The PKCE S256 challenge of a verifier.
  static std::string challenge(std::string_view verifier);
  /// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), so "&", "=",
  /// "/", "+" and space can never be read as anything but data.
  static std::string formEncode(std::string_view text);
  /// `name=value` pairs, each side encoded, joined with "&".
  static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);

  struct Core;

 private:
  boost::asio::awaitable<std::optional<std::string>> idToken(ThirdPartySignInHost& host);
  std::shared_ptr<Core> core_;
};

}  // namespace wren
