#pragma once
// The URL-session stand-in: ephemeral HTTPS sessions (no cookies, no cache) with an idle
// (request) and a total (resource) time-out, a delegate asked about server trust, redirects
// followed the way URL sessions follow them, and downloads into private temporary files.

#include "platform/bytes/Bytes.h"
#include "platform/http/SessionDelegate.h"
#include "platform/http/UrlError.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wren::tls {
class TrustStore;
}

namespace wren::net {
class Resolver;
}

namespace wren::http {

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  /// This request's idle limit in place of the session's `requestTimeout`: the longest wait for the
  /// next step or byte, restarted whenever bytes arrive. The session's `resourceTimeout` still bounds
  /// the whole task.
  std::optional<std::chrono::duration<double>> idleTimeout;
  /// The largest body this request keeps, below the session's `maxBody` (a data task only).
  std::optional<std::size_t> maxBody;
};

struct Response {
  int status = 0;
  std::string url;                             ///< after redirects
  std::map<std::string, std::string> headers;  ///< names lower-cased, repeats joined with ", "
  Bytes body;                                  ///< after gzip content decoding
};

struct Download {
  Response response;              ///< with an empty body
  std::filesystem::path file;     ///< 0600, made for this download; the caller moves or removes it
  std::uint64_t size = 0;
};

/// Kept-alive connections shared by the sessions that hold the pool (the sessions one client makes
/// one after another): a data task hands its connection back when its reply was whole and the
/// server keeps it open, and the next data task to the same host and port takes it. One connection
/// per host and port serves the tasks that come while it is in use: each waits for it (within its
/// own idle limit), and only one that waited its session's `connectionWait` opens another; a failure
/// to connect ends the tasks waiting with the same error. A connection left unused for `idle` is
/// closed. Thread-safe.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::chrono::duration<double> idle);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  /// Closes the connections not in use; those in use now are closed when their task ends.
  void closeIdle();
  /// Names the network the next connections are made on; a name other than the last one given
  /// closes the connections made before (`closeIdle`).
  void onNetwork(const std::string& name);
  /// Connections opened through the pool so far.
  std::uint64_t opened() const;
  /// Connections kept open, unused, now.
  std::size_t idleCount() const;

  struct Impl;
  const std::shared_ptr<Impl>& impl() const { return impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

struct SessionConfig {
  /// Idle limit: the longest wait for the next step or byte of an exchange; every socket read or
  /// write that moves bytes (the TLS handshake's too, not only whole TLS records) starts it again.
  std::chrono::duration<double> requestTimeout{60};
  /// Total limit of one task, redirects included.
  std::chrono::duration<double> resourceTimeout{7 * 24 * 3600};
  /// With `connections`: how long a data task waits for its host's connection while another task
  /// uses it, before it opens one of its own.
  std::chrono::duration<double> connectionWait{2};
  /// Sent with every request of the session, unless the request names the header itself.
  std::vector<std::pair<std::string, std::string>> additionalHeaders;
  /// Asked for every server-trust challenge; none means the default check.
  std::shared_ptr<SessionDelegate> delegate;
  /// Anchors beside the system's; none means the deployment's.
  std::shared_ptr<const tls::TrustStore> trust;
  /// Host name → address used in place of a lookup (names, SNI and Host stay the real ones); names
  /// not here go through the deployment's resolve table before the system's lookup.
  std::map<std::string, std::string> resolve;
  /// Looks names up in place of `resolve` and the system's blocking lookup (its own override table
  /// applies). Must outlive every task of the session.
  const net::Resolver* resolver = nullptr;
  int maxRedirects = 16;
  /// The largest body a data task keeps (after decoding).
  std::size_t maxBody = 64u << 20;
  /// Where data tasks keep their connections alive; none: every task has a connection of its own
  /// and closes it ("Connection: close").
  std::shared_ptr<ConnectionPool> connections;
};

/// Progress of a download: bytes written so far, and the total when the server said it.
using Progress = std::function<void(std::uint64_t written, std::optional<std::uint64_t> expected)>;

/// What a streaming task hands its caller as the response arrives, on the task's executor and
/// between two reads (so neither may block). Either returns false to stop the task there: nothing
/// more is read and the connection is closed. An empty member takes everything.
struct StreamHandler {
  /// The final response's head (after redirects; body empty), with the body length the server
  /// announced, if any.
  std::function<bool(const Response& head, std::optional<std::uint64_t> contentLength)> head;
  /// One piece of the body as it came off the connection (never empty; not content-decoded).
  std::function<bool(ByteView piece)> body;
};

/// How a streaming task ended.
struct StreamEnd {
  Response response;           ///< status, final URL and headers; the body went to the handler
  std::uint64_t received = 0;  ///< body bytes handed to the handler
  bool stopped = false;        ///< the handler stopped the task before the body ended
};

class UrlSession {
 public:
  explicit UrlSession(SessionConfig config = {});
  ~UrlSession();
  const SessionConfig& config() const { return config_; }

  /// One request with its redirects. Runs on the caller's executor; throws UrlError. A server-trust
  /// refusal by the delegate fails as `cancelled`, as does cancelling the caller.
  boost::asio::awaitable<Response> data(Request request);

  /// Like `data`, the body written to a new file in `directory` (created 0600, exclusively) as it
  /// arrives, `progress` told after every write. A failed download leaves no file.
  boost::asio::awaitable<Download> download(Request request, std::filesystem::path directory, Progress progress = {});

  /// Like `data`, with the head and the body handed to `handler` as they arrive instead of being
  /// kept; the handler may stop the task at any point, which then returns at once with `stopped`
  /// set. No content coding is asked for, so the pieces are the body as sent. The session's time-outs
  /// bound every wait; a body that ends before its announced length fails as networkConnectionLost.
  /// Runs on the caller's executor; throws UrlError, `cancelled` when the caller is cancelled.
  boost::asio::awaitable<StreamEnd> stream(Request request, StreamHandler handler);

 private:
  SessionConfig config_;
};

}  // namespace wren::http
