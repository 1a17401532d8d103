/*
 * Posts one form over a URL session built for that call alone, so calls share only the options set
 * at construction. The request is filled in, awaited, and its reply copied out before the session
 * goes with the coroutine's frame. URL errors leave as exceptions carrying a sentence for the
 * user, which userText picks from the error code.
 */
#include "app/signin/UrlSessionFormPoster.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "platform/http/UrlSession.h"
#include "platform/tls/TrustStore.h"

namespace wren {

namespace asio = boost::asio;

UrlSessionFormPoster::UrlSessionFormPoster(Options options) : options_(std::move(options)) {}

UrlSessionFormPoster::~UrlSessionFormPoster() = default;

// The strings come by value because the body runs only once awaited, when a caller's temporaries
// may be gone. The poster itself must outlive the call, since `options_` is read then.
asio::awaitable<FormPoster::Reply> UrlSessionFormPoster::post(std::string url, std::string body,
                                                              Clock::Duration timeout) {
  http::SessionConfig config;
  config.requestTimeout = std::chrono::duration<double>(timeout);
  config.resourceTimeout = std::chrono::duration<double>(timeout);
  // Not the deployment's anchors: the endpoint is a public host, trusted the way the system trusts it.
  // Read when needed: most runs never post.
  config.trust = options_.trust ? options_.trust : tls::TrustStore::make({});
  config.resolve = options_.resolve;
  http::UrlSession session(std::move(config));

  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = Bytes(body.begin(), body.end());

  http::Response response;
  try {
    response = co_await session.data(std::move(request));
  } catch (const http::UrlError& e) {
    // Only the text survives here: callers can show the failure but can't branch on its code.
    // Other exception types pass through unchanged.
    throw std::runtime_error(userText(e.code()));
  }
  co_return Reply{response.status, std::string(response.body.begin(), response.body.end())};
}

std::string UrlSessionFormPoster::userText(http::UrlError::Code code) {
  using Code = http::UrlError::Code;
  // There is no default label, so a compiler can warn when a new code is left out; unlisted values
  // still reach the general sentence below.
  switch (code) {
    case Code::timedOut:
      return "The request timed out.";
    case Code::cannotFindHost:
      return "The server couldn’t be found.";
    case Code::cannotConnectToHost:
      return "Couldn’t connect to the server.";
    case Code::networkConnectionLost:
      return "The network connection was lost.";
    case Code::notConnectedToInternet:
      return "You appear to be offline.";
    case Code::secureConnectionFailed:
      return "A secure connection to the server couldn’t be made.";
    case Code::serverCertificateUntrusted:
    case Code::serverCertificateHasBadDate:
    case Code::serverCertificateNotYetValid:
    case Code::serverCertificateHasUnknownRoot:
      return "The server’s certificate isn’t trusted.";
    case Code::cancelled:
      return "The request was cancelled.";
    case Code::badServerResponse:
    case Code::httpTooManyRedirects:
    case Code::insecureRedirect:
    case Code::dataLengthExceedsMaximum:
      return "The server’s reply couldn’t be read.";
    // These codes leave the switch for the general sentence.
    case Code::badURL:
    case Code::unsupportedURL:
    case Code::cannotCreateFile:
    case Code::cannotWriteToFile:
      break;
  }
  return "The request couldn’t be sent.";
}

}  // namespace wren
