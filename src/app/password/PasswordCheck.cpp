/*
 * Checks whether a password appears in a leaked list while sending out only a hash prefix. begin
 * takes a copy of the text and raises the running flag, run hashes it, builds the URL, awaits the
 * injected fetch and passes the reply through outcome, and finish lowers the flag and stores the
 * result. Every path in run ends in finish, since a flag left up would make canCheck refuse later
 * checks.
 */
#include "app/password/PasswordCheck.h"

#include "core/tools/PwnedPasswords.h"
#include "platform/http/UrlSession.h"
#include "platform/text/Ascii.h"

#include <chrono>

namespace wren {

PasswordCheck::PasswordCheck(Fetch fetch, std::string baseUrl)
    : fetch_(std::move(fetch)),
      baseUrl_(baseUrl.empty() ? std::string(PwnedPasswords::rangeBaseUrl()) + "/range/" : std::move(baseUrl)) {}

void PasswordCheck::setPassword(std::string password) {
  // Setting the same text again keeps the outcome; a running check is not stopped, finish compares
  // texts instead.
  if (password == password_) return;
  password_ = std::move(password);
  result_.reset();
  notify();
}

// A base ending in "/range/" and a hash starting "5baa61" give a URL ending in "/range/5BAA6"; a
// non-hexadecimal digit among the five gives nothing.
std::optional<std::string> PasswordCheck::rangeUrl(std::string_view baseUrl, std::string_view hash) {
  constexpr std::string_view scheme = "https://";
  if (!baseUrl.starts_with(scheme) || !baseUrl.ends_with("/range/")) return std::nullopt;
  const std::string_view rest = baseUrl.substr(scheme.size());
  // A host before the path, and nothing that could change where the request goes.
  if (rest.starts_with('/') || rest.find_first_of("?#@ \t\r\n") != std::string_view::npos) return std::nullopt;
  if (hash.size() < 5) return std::nullopt;
  std::string prefix(hash.substr(0, 5));
  for (char& c : prefix) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  return std::string(baseUrl) + prefix;
}

PasswordCheck::Result PasswordCheck::outcome(const Reply& reply, std::string_view hash) {
  // An empty status also differs from 200, and {} means failed with count 0, so no reply never
  // reads as clean.
  if (reply.status != 200 || !ascii::validUtf8(reply.body)) return {};
  auto count = PwnedPasswords::rangeCount(hash, reply.body);
  if (!count || *count < 0) return {};
  if (*count > 0) return {Outcome::found, *count};
  return {Outcome::clean, 0};
}

void PasswordCheck::finish(const std::string& taken, Result result) {
  working_ = false;
  // The flag drops even when the text has changed; only the outcome is withheld.
  if (password_ == taken) result_ = result;
  notify();
}

std::optional<std::string> PasswordCheck::begin() {
  if (!canCheck()) return std::nullopt;
  working_ = true;
  notify();
  return password_;
}

boost::asio::awaitable<void> PasswordCheck::check() {
  auto taken = begin();
  if (!taken) co_return;
  co_await run(std::move(*taken));
}

// The text is taken by value because password_ may change during the fetch.
boost::asio::awaitable<void> PasswordCheck::run(std::string taken) {
  const std::string hash = PwnedPasswords::hash(taken);
  auto url = rangeUrl(baseUrl_, hash);
  if (!url) {
    finish(taken, {});
    co_return;
  }
  Reply reply;
  try {
    reply = co_await fetch_(*url);
  } catch (...) {
    // Cancellation or anything the fetch could not turn into a reply: no answer.
    reply = {};
  }
  finish(taken, outcome(reply, hash));
}

PasswordCheck::Fetch PasswordCheck::sessionFetch(std::map<std::string, std::string> resolve,
                                                 std::shared_ptr<const tls::TrustStore> trust,
                                                 std::chrono::duration<double> timeout) {
  // This lambda is a coroutine that reads its captures through the closure, so the Fetch must
  // outlive the call it started.
  return [resolve = std::move(resolve), trust = std::move(trust),
          timeout](std::string url) -> boost::asio::awaitable<Reply> {
    http::SessionConfig config;
    config.requestTimeout = timeout;
    config.resourceTimeout = timeout;
    config.resolve = resolve;
    config.trust = trust;
    // A range reply is some tens of kilobytes, padded ones included.
    config.maxBody = 4u << 20;
    http::UrlSession session(config);
    http::Request request;
    request.url = std::move(url);
    request.headers = {{"Add-Padding", "true"}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    Reply reply;
    // Other exceptions pass through to run, which treats them as no reply.
    try {
      http::Response response = co_await session.data(std::move(request));
      reply.status = response.status;
      reply.body.assign(reinterpret_cast<const char*>(response.body.data()), response.body.size());
    } catch (const http::UrlError&) {
      reply.status.reset();
    }
    co_return reply;
  };
}

}  // namespace wren
