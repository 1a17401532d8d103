/*
 * Holds the two conversations of an exchange, each over a socket of its own: one publishes an
 * event and looks for the relay's verdict, the other subscribes and waits for an answer that
 * opens. Both hand a coroutine to `RelaySocket::converse` and get the result through a pointer to
 * a local variable, which is read once the socket is closed.
 */
#include "core/nostr/WebSocketRelays.h"

#include <nlohmann/json.hpp>

#include "platform/json/Json.h"
#include "platform/random/Random.h"

namespace wren {
namespace {

namespace asio = boost::asio;
using PendingPtr = std::shared_ptr<const NostrInbox::Pending>;

// The relay's verdict on our event: set by its first "OK", left unset by any other message.
std::optional<bool> okVerdict(std::string_view message) {
  std::optional<bool> verdict;
  try {
    json::parse(message, [&](const json::Value& v) {
      if (!v.is_array() || v.empty() || !v[0].is_string() || v[0] != "OK") return;
      // An "OK" without a boolean third element counts as a refusal: ["OK","x",true] gives true,
      // ["OK","x"] gives false.
      verdict = v.size() >= 3 && v[2].is_boolean() && v[2].get<bool>();
    });
  } catch (const json::Error&) {
  }
  return verdict;
}

// When `maxReplies` messages pass without a verdict, `*accepted` keeps the value the caller gave
// it.
asio::awaitable<void> awaitOk(RelaySocket* socket, std::string post, int maxReplies, bool* accepted) {
  co_await socket->send(std::move(post));
  for (int seen = 0; seen < maxReplies; ++seen) {
    const std::string message = co_await socket->receive();
    if (const auto verdict = okVerdict(message)) {
      *accepted = *verdict;
      co_return;
    }
  }
}

// The pointers lead into the caller and its frame, which stays suspended in `converse` until this
// coroutine has ended.
asio::awaitable<void> awaitAnswer(RelaySocket* socket, std::string sub, PendingPtr pending,
                                  const WebSocketRelays::Options* options, const Deployment* deployment,
                                  std::optional<NostrInbox::Answer>* answer) {
  std::string request = NostrInbox::subscribe(sub, pending->replyTag);
  co_await socket->send(std::move(request));
  // No message count ends this loop; `receive` stands outside the `try`, so its errors and a
  // cancellation leave the coroutine.
  for (;;) {
    const std::string message = co_await socket->receive();
    const auto content = NostrInbox::answerContent(message, sub, pending->replyTag);
    if (!content) continue;
    try {
      *answer = NostrInbox::open(*content, *pending, options->ed, options->ml, *deployment);
      co_return;
    } catch (const std::exception&) {
      // Anyone may publish under the reply tag: a refused answer is skipped, a later one may open.
    }
  }
}

}  // namespace

WebSocketRelays::WebSocketRelays(Random& random, const Deployment& deployment, Options options)
    : random_(random), deployment_(deployment), options_(std::move(options)) {}

WebSocketRelays::WebSocketRelays(Random& random, const Deployment& deployment)
    : WebSocketRelays(random, deployment, Options{}) {}

asio::awaitable<bool> WebSocketRelays::post(std::string host, PendingPtr pending) {
  std::unique_ptr<RelaySocket> socket = co_await NostrInbox::socket(std::move(host), options_.socket, deployment_);
  if (!socket) co_return false;
  bool accepted = false;
  // The event is inserted as it stands, so `eventJSON` must already be JSON text.
  std::string message = "[\"EVENT\"," + pending->eventJSON + "]";
  co_await RelaySocket::converse(*socket, awaitOk(socket.get(), std::move(message), options_.maxPostReplies, &accepted));
  co_return accepted;
}

asio::awaitable<std::optional<NostrInbox::Answer>> WebSocketRelays::fetch(std::string host, PendingPtr pending) {
  std::unique_ptr<RelaySocket> socket = co_await NostrInbox::socket(std::move(host), options_.socket, deployment_);
  // Unlike `post`, which reports false here, an unusable host is an error.
  if (!socket) throw NostrInbox::Failure(NostrInbox::Failure::Kind::noAnswer);
  std::string sub = "a" + std::to_string(random_.between(100000, 999999));
  std::optional<NostrInbox::Answer> answer;
  co_await RelaySocket::converse(*socket, awaitAnswer(socket.get(), std::move(sub), std::move(pending), &options_,
                                                      &deployment_, &answer));
  // `answer` is set here, since `awaitAnswer` returns normally only after storing one.
  co_return answer;
}

}  // namespace wren
