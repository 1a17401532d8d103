#include "app/signin/GoogleSignInBridge.h"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/signin/SignInHost.h"
#include "app/signin/ThirdPartySignIn.h"
#include "core/text/Unicode.h"
#include "platform/async/Clock.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/TaskSet.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"
#include "platform/random/Random.h"

namespace wren {

namespace asio = boost::asio;

namespace {

// A failure the user hears about; its text is the notice's message.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One attempt's wait for its redirect, resumed exactly once: every path that resumes it first takes
// it out of the bridge, so no second path can find it.
struct Waiter {
  OnceEvent event;
  std::optional<std::string> url;
  void resume(std::optional<std::string> u) {
    url = std::move(u);
    event.set();
  }
  void fail(std::exception_ptr e) { event.set(std::move(e)); }
};

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The scheme of an absolute URL (RFC 3986: a letter, then letters, digits, "+", "-", "."), or nothing.
std::optional<std::string_view> schemeOf(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  auto s = url.substr(0, colon);
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(s[0])) return std::nullopt;
  for (char c : s) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return s;
}

struct Item {
  std::string name;
  std::optional<std::string> value;
};

// The query items of a URL, decoded, "+" kept as a plus; none when it does not parse or has no query.
std::vector<Item> queryItems(std::string_view url) {
  std::vector<Item> out;
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed || !parsed->has_query()) return out;
  boost::urls::encoding_opts opts(false, false, false);
  for (auto param : parsed->params(opts)) {
    Item item{std::string(param.key), std::nullopt};
    if (param.has_value) item.value = std::string(param.value);
    out.push_back(std::move(item));
  }
  return out;
}

const Item* first(const std::vector<Item>& items, std::string_view name) {
  for (const auto& i : items) {
    if (i.name == name) return &i;
  }
  return nullptr;
}

}  // namespace

struct GoogleSignInBridge::Core {
  explicit Core(Deps d) : deps(std::move(d)), timeouts(deps.executor) {}
  Deps deps;
  std::shared_ptr<Waiter> pending;
  std::int64_t generation = 0;
  // The time-outs, never cancelled by the bridge itself (a stale one finds its generation gone).
  TaskSet timeouts;

  std::shared_ptr<Waiter> take() { return std::exchange(pending, nullptr); }
};

GoogleSignInBridge::GoogleSignInBridge(Deps deps) : core_(std::make_shared<Core>(std::move(deps))) {}

GoogleSignInBridge::~GoogleSignInBridge() {
  // A sign-in still waiting ends with nothing rather than never.
  if (auto w = core_->take()) w->resume(std::nullopt);
  core_->timeouts.cancelAll();
}

std::string GoogleSignInBridge::scheme() const {
  for (const auto& s : core_->deps.config.schemes) {
    if (s.starts_with(schemePrefix)) return s;
  }
  return {};
}

bool GoogleSignInBridge::isConfigured() const { return !core_->deps.config.clientId.empty() && !scheme().empty(); }
std::int64_t GoogleSignInBridge::generation() const { return core_->generation; }
bool GoogleSignInBridge::waiting() const { return core_->pending != nullptr; }

std::string GoogleSignInBridge::randomUrlSafe(Random& random, std::size_t n) {
  return base64::encodeUrl(random.bytes(n));
}

std::string GoogleSignInBridge::challenge(std::string_view verifier) {
  auto d = digest::sha256(asBytes(verifier));
  return base64::encodeUrl(ByteView(d.data(), d.size()));
}

std::string GoogleSignInBridge::formEncode(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hexDigits[c >> 4]);
      out.push_back(hexDigits[c & 15]);
    }
  }
  return out;
}

std::string GoogleSignInBridge::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += formEncode(name);
    out.push_back('=');
    out += formEncode(value);
  }
  return out;
}

bool GoogleSignInBridge::handle(std::string_view url) {
  auto s = schemeOf(url);
  if (!s) return false;
  std::string ours = scheme();
  if (ours.empty() || unicode::lower(*s) != unicode::lower(ours)) return false;
  auto waiter = core_->take();
  if (!waiter) return false;
  // The attempt's state check decides whether this redirect is its own.
  waiter->resume(std::string(url));
  return true;
}

asio::awaitable<void> GoogleSignInBridge::signIn(ThirdPartySignInHost& host) {
  if (!isConfigured()) {
    host.showError("Google sign-in is not available", "Please continue with your email.");
    co_return;
  }
  host.warmRoadForSignIn();
  std::optional<std::string> token;
  try {
    auto asking = idToken(host);
    token = co_await std::move(asking);
  } catch (const std::exception& e) {
    host.showError("Couldn't sign in", e.what());
    co_return;
  }
  if (token) {
    auto signingIn = host.signInGoogle(std::move(*token));
    co_await std::move(signingIn);
  }
}

asio::awaitable<std::optional<std::string>> GoogleSignInBridge::idToken(ThirdPartySignInHost& host) {
  auto core = core_;
  auto& deps = core->deps;
  const std::string verifier = randomUrlSafe(deps.random, 32);
  const std::string codeChallenge = challenge(verifier);
  const std::string state = randomUrlSafe(deps.random, 16);
  const std::string redirect = scheme() + ":/oauth2redirect";

  // Appended in steps: at -O1 (the ThreadSanitizer build) GCC 12 takes the moved temporaries of a
  // chained `std::string + ...` for an out-of-bounds copy.
  std::string url(authorizationEndpoint);
  url += '?';
  url += formBody({{"client_id", deps.config.clientId},
                   {"redirect_uri", redirect},
                   {"response_type", "code"},
                   {"scope", "openid email"},
                   {"code_challenge", codeChallenge},
                   {"code_challenge_method", "S256"},
                   {"state", state},
                   {"prompt", "select_account"}});

  // A newer attempt supersedes a waiting one, which ends silently.
  if (auto older = core->take()) older->resume(std::nullopt);
  const std::int64_t gen = ++core->generation;

  auto waiter = std::make_shared<Waiter>();
  core->pending = waiter;
  if (!deps.opener.open(url)) {
    if (core->pending == waiter) core->take();
    waiter->fail(std::make_exception_ptr(Failure("Couldn't open the browser for Google sign-in.")));
  } else {
    std::weak_ptr<Core> weak = core;
    core->timeouts.spawn([](std::weak_ptr<Core> weak, Clock& clock, std::int64_t gen) -> asio::awaitable<void> {
      try {
        co_await clock.sleep(redirectTimeout);
      } catch (const std::exception&) {
        // Cut short: the bridge is going away; the check below finds out.
      }
      auto core = weak.lock();
      if (!core || core->generation != gen) co_return;
      if (auto w = core->take()) w->resume(std::nullopt);
    }(weak, deps.clock, gen));
  }

  co_await waiter->event.wait();
  host.raiseWindow();
  if (!waiter->url) co_return std::nullopt;

  auto items = queryItems(*waiter->url);
  const Item* s = first(items, "state");
  if (!s || !s->value || *s->value != state) throw Failure("Google sign-in didn't match. Please try again.");
  const Item* code = first(items, "code");
  if (!code || !code->value) {
    // Declined in the browser, or refused by Google: nothing the user needs to hear.
    if (first(items, "error")) co_return std::nullopt;
    throw Failure("Google didn't return a sign-in code.");
  }

  const std::string body = formBody({{"code", *code->value},
                                     {"client_id", deps.config.clientId},
                                     {"redirect_uri", redirect},
                                     {"grant_type", "authorization_code"},
                                     {"code_verifier", verifier}});
  // A transport failure reaches the notice with its own text.
  auto posting = deps.poster.post(std::string(tokenEndpoint), body, tokenTimeout);
  FormPoster::Reply reply = co_await std::move(posting);
  std::optional<std::string> token;
  if (reply.status == 200) {
    try {
      json::parse(reply.body, [&](const json::Value& v) {
        if (v.is_object() && v.contains("id_token") && v["id_token"].is_string()) {
          token = v["id_token"].get<std::string>();
        }
      });
    } catch (const std::exception&) {
    }
  }
  if (!token) throw Failure("Google didn't return a sign-in token.");
  co_return token;
}

asio::awaitable<void> GoogleSignInBridge::stop() {
  auto core = core_;
  co_await core->timeouts.stop();
}

}  // namespace wren
