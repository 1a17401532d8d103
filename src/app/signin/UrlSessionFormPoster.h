#pragma once
// The token endpoint's form POST over the URL session: an ephemeral session made for each request
// (no cookies, no cache, nothing on disk), no delegate, the system's trust store, and the caller's
// time-out as both the idle and the total limit.

#include <map>
#include <memory>
#include <string>

#include "app/signin/ThirdPartySignIn.h"
#include "platform/http/UrlError.h"

namespace wren::tls {
class TrustStore;
}

namespace wren {

class UrlSessionFormPoster final : public FormPoster {
 public:
  struct Options {
    /// The anchors to trust; none means the system's store alone.
    std::shared_ptr<const tls::TrustStore> trust;
    /// Host name → address used in place of a lookup (tests on loopback).
    std::map<std::string, std::string> resolve;
  };

  explicit UrlSessionFormPoster(Options options = {});
  ~UrlSessionFormPoster() override;

  /// Any HTTP reply, whatever its status, comes back with its body. A transport failure throws
  /// std::runtime_error with `userText` of its kind. Runs on the caller's executor; cancelling the
  /// caller ends the request.
  boost::asio::awaitable<Reply> post(std::string url, std::string body, Clock::Duration timeout) override;

  /// What the user reads about a transport failure of this kind.
  static std::string userText(http::UrlError::Code code);

 private:
  Options options_;
};

}  // namespace wren
