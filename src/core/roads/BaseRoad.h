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

  std::string name() const override { return "base"; }
  /// One data task of a fresh ephemeral session (redirects followed) with the request's time-out
  /// as both its idle and its total limit. Failures as `RoadFailure` (see `failure`).
  boost::asio::awaitable<RoadReply> send(RoadRequest request) override;

  /// The seam's kind for a URL error; `cancelled` says the caller had asked to stop. A session
  /// cancelled without that was cancelled by the pinning delegate: `untrusted`.
  static RoadFailure failure(const http::UrlError& error, bool cancelled);

  /// The reply of one data task as the road seam hands it up. Throws what the task throws.
  static boost::asio::awaitable<RoadReply> replyOf(boost::asio::awaitable<http::Response> data);

 private:
  const Environment& env_;
  Config config_;
};

}  // namespace wren
