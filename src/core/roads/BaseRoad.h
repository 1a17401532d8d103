#pragma once
// The base road behind the road seam: the API host reached directly through a URL session, pinned,
// with the environment's clock, resolver and refusal memory.

#include "core/env/Environment.h"
#include "core/roads/PinSet.h"
#include "core/roads/Road.h"
#include "platform/http/UrlError.h"

#include <memory>
#include <string>

namespace wren::tls {
class TrustStore;
}
namespace wren::http {
struct Response;
class UrlSession;
}

namespace wren {

class BaseRoad final : public Road {
 public:
  struct Config {
    /// "https://host[:port]" without a trailing slash; request paths are appended.
    std::string baseUrl;
    PinSet pins;
    /// Trust anchors beside the system's; nothing means the deployment's.
    std::shared_ptr<const tls::TrustStore> trust;
  };

  /// `env` must outlive the road.
  BaseRoad(const Environment& env, Config config);
  /// A road over a session the caller keeps (the API client's own) to one full request URL; a
  /// request's path is not used. The request's time-out is a limit on a request without progress,
  /// the session's resource limit bounds the whole exchange.
  BaseRoad(const Environment& env, std::shared_ptr<http::UrlSession> session, std::string url);

  std::string name() const override { return "base"; }
  /// One data task of a fresh ephemeral session (redirects followed) with the request's time-out
  /// as both its idle and its total limit, or of the given session. Failures as `RoadFailure` (see
  /// `failure`).
  boost::asio::awaitable<RoadReply> send(RoadRequest request) override;

  /// The seam's kind for a URL error; `cancelled` says the caller had asked to stop. A session
  /// cancelled without that was cancelled by the pinning delegate: `untrusted`.
  static RoadFailure failure(const http::UrlError& error, bool cancelled);

  /// The reply of one data task as the road seam hands it up. Throws what the task throws.
  static boost::asio::awaitable<RoadReply> replyOf(boost::asio::awaitable<http::Response> data);

 private:
  const Environment& env_;
  Config config_;
  std::shared_ptr<http::UrlSession> session_;
  std::string url_;
};

}  // namespace wren
