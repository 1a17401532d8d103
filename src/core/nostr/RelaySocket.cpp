/*
 * Opens a secure WebSocket to a relay, passes text over it and closes it with one fixed code. A
 * caller opens the socket, checks it for null and hands `converse` a coroutine that sends and
 * receives; the socket is then closed whichever way that coroutine ends.
 */
#include "core/nostr/RelaySocket.h"

#include <boost/asio/this_coro.hpp>

#include <exception>

#include "platform/deploy/Deployment.h"
#include "platform/http/UrlError.h"
#include "platform/http/WebSocketTask.h"
#include "platform/text/Ascii.h"

namespace wren {

namespace asio = boost::asio;

RelaySocket::RelaySocket(std::string host, std::unique_ptr<http::WebSocketTask> task,
                         std::chrono::duration<double> closeBound)
    : host_(std::move(host)), task_(std::move(task)), closeBound_(closeBound) {}

RelaySocket::~RelaySocket() = default;

asio::awaitable<std::unique_ptr<RelaySocket>> RelaySocket::open(std::string host, Options options,
                                                                const Deployment& deployment) {
  http::WebSocketConfig config;
  config.requestTimeout = options.requestTimeout;
  config.resourceTimeout = options.resourceTimeout;
  config.maxMessage = options.maxMessage;
  config.trust = options.trust;
  config.resolve = std::move(options.resolve);
  // The deployment's address is added only when the caller's own table has none for this host.
  if (!config.resolve.contains(host))
    if (auto address = deployment.resolve.lookup(host, 443)) config.resolve.emplace(host, *address);
  // A cancelled wait for a message still says goodbye, so the relay frees the subscription at once.
  config.closeOnCancel = goingAway;
  std::unique_ptr<http::WebSocketTask> task;
  try {
    task = co_await http::WebSocketTask::connect("wss://" + host + "/", std::move(config));
  } catch (const http::UrlError& e) {
    // Only a host that makes no usable URL becomes null; other connection errors go on to the
    // caller.
    if (e.code() == http::UrlError::Code::badURL || e.code() == http::UrlError::Code::unsupportedURL) co_return nullptr;
    throw;
  }
  co_return std::unique_ptr<RelaySocket>(new RelaySocket(std::move(host), std::move(task), options.closeBound));
}

asio::awaitable<void> RelaySocket::send(std::string text) { co_await task_->send(std::move(text)); }

asio::awaitable<std::string> RelaySocket::receive() {
  http::WebSocketTask::Message message = co_await task_->receive();
  std::string text = asString(message.data);
  // Only binary messages are checked here; one that is not UTF-8 becomes an empty string instead
  // of an error.
  if (!message.text && !ascii::validUtf8(text)) text.clear();
  co_return text;
}

asio::awaitable<void> RelaySocket::close() { co_await task_->close(goingAway, closeBound_); }

asio::awaitable<void> RelaySocket::converse(RelaySocket& socket, asio::awaitable<void> talk) {
  std::exception_ptr error;
  try {
    co_await std::move(talk);
  } catch (...) {
    // A handler cannot contain `co_await`, so the exception is kept until the socket is closed.
    error = std::current_exception();
  }
  // With a cancellation still pending, the next `co_await` would throw and the close would not
  // run.
  co_await asio::this_coro::reset_cancellation_state();
  co_await socket.close();
  if (error) std::rethrow_exception(error);
}

}  // namespace wren
