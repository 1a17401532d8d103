/*
 * Runs install and listing requests as coroutines that talk framed JSON to the service over a
 * Unix-domain socket. A submit registers the delegate in `live` and spawns the coroutine, which
 * connects, checks the peer, says hello, lists the builds and, for an install, sends the
 * activation. Outcomes go back through a delegate pointer that is looked up in `live` again after
 * suspensions, because the delegate may have been forgotten meanwhile. `live` and `next` have no
 * lock, so submitting, forgetting and destroying must be serialised with the executor.
 */
#include "platform/service/LocalServiceInstaller.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/async/Within.h"
#include "platform/net/CloseOnExec.h"
#include "platform/vpn/VpnSocket.h"

namespace wren {

namespace asio = boost::asio;
using Local = asio::local::stream_protocol;

namespace {

// Not derived from std::exception, so `activation` needs a catch of its own for it; that is how
// the code reaches the delegate unchanged.
struct Failure {
  long code;
  std::string description;
};

// Absent keys fall back to the defaults, and anything but an object gives a build that is not
// enabled.
InstalledService buildFrom(const json::Value& v) {
  InstalledService b;
  if (!v.is_object()) return b;
  b.enabled = v.value("enabled", false);
  b.awaitingApproval = v.value("awaitingApproval", false);
  b.uninstalling = v.value("uninstalling", false);
  b.version = v.value("version", "");
  b.shortVersion = v.value("shortVersion", "");
  return b;
}

}  // namespace

// Held by shared_ptr in each request coroutine, so it outlives the installer for as long as one of
// them still exists.
struct LocalServiceInstaller::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::any_io_executor ex, Clock& c, Options o) : executor(std::move(ex)), clock(c), options(std::move(o)) {}

  asio::any_io_executor executor;
  Clock& clock;
  Options options;
  RequestId next = 0;
  // Holds a delegate once however many requests it has, so a single erase silences them all.
  std::set<Delegate*> live;

  // Only compares the pointer and never dereferences it, so it may be given a delegate that has
  // since been destroyed.
  Delegate* alive(Delegate* d) const { return live.count(d) ? d : nullptr; }

  // One connection: hello, then requests; `onEvent` sees the events that arrive meanwhile.
  struct Connection {
    explicit Connection(asio::any_io_executor ex) : socket(ex) {}
    Local::socket socket;
    // Starts at 1 because a reply without an id reads as 0 and must match no request.
    std::uint64_t nextId = 1;

    asio::awaitable<void> write(const json::Value& message) {
      std::string frame = VpnSocket::frame(message);  // a named local: GCC 12 and temporaries in co_await
      co_await asio::async_write(socket, asio::buffer(frame), asio::use_awaitable);
    }
    // Reads one frame: a 4-byte header that gives the body's length, then exactly that many bytes.
    // The length is checked before the body is allocated.
    asio::awaitable<json::Value> read() {
      std::array<std::uint8_t, 4> header{};
      co_await asio::async_read(socket, asio::buffer(header), asio::use_awaitable);
      auto length = VpnSocket::bodyLength(header);
      if (!length) throw std::runtime_error("a frame out of bounds");
      std::string body(*length, '\0');
      co_await asio::async_read(socket, asio::buffer(body), asio::use_awaitable);
      auto message = VpnSocket::parseBody(body);
      if (!message) throw std::runtime_error("a body that is not a JSON object");
      co_return std::move(*message);
    }
    // Sends a request and reads until its reply; events go to `onEvent`. Throws Failure on an error reply.
    asio::awaitable<json::Value> call(json::Value request, const std::function<void(const json::Value&)>& onEvent) {
      std::uint64_t id = nextId++;
      request["id"] = id;
      co_await write(request);
      // Bounds the frames read for one request, events and stray replies included, so a peer that
      // keeps talking cannot hold the loop forever.
      for (int frames = 0; frames < 100000; ++frames) {
        json::Value m = co_await read();
        if (m.contains("event")) {
          if (onEvent) onEvent(m);
          continue;
        }
        if (m.value("id", std::uint64_t{0}) != id) continue;
        // A missing "ok" counts as a refusal. A success without a result yields an empty object,
        // so callers can read keys from it with defaults.
        if (m.value("ok", false)) co_return m.contains("result") ? m["result"] : json::Value::object();
        const auto& e = m.contains("error") ? m["error"] : json::Value::object();
        throw Failure{e.is_object() ? e.value("code", 1L) : 1L, e.is_object() ? e.value("description", "") : ""};
      }
      throw Failure{1, "no reply"};
    }
  };

  asio::awaitable<std::unique_ptr<Connection>> open() {
    auto c = std::make_unique<Connection>(executor);
    // Opened here because async_connect would otherwise open the socket itself, bypassing the
    // close-on-exec helper.
    if (auto ec = net::openCloseOnExec(c->socket, Local())) throw boost::system::system_error(ec);
    co_await c->socket.async_connect(Local::endpoint(options.socketPath.string()), asio::use_awaitable);
    // Checked before the hello, so nothing is written to a peer whose credentials are refused.
    if (!VpnSocket::clientAccepts(VpnSocket::readPeerCredentials(c->socket.native_handle()), ::geteuid())) {
      throw std::runtime_error("the service runs as another user");
    }
    json::Value hello = json::Value::object();
    hello["op"] = "hello";
    hello["version"] = VpnSocket::protocolVersion;
    std::function<void(const json::Value&)> none;
    co_await c->call(std::move(hello), none);
    co_return c;
  }

  asio::awaitable<std::vector<InstalledService>> builds(Connection& c) {
    json::Value request = json::Value::object();
    request["op"] = "service.properties";
    std::function<void(const json::Value&)> none;
    json::Value r = co_await c.call(std::move(request), none);
    std::vector<InstalledService> out;
    if (r.contains("builds") && r["builds"].is_array()) {
      for (const auto& b : r["builds"]) out.push_back(buildFrom(b));
    }
    co_return out;
  }

  static asio::awaitable<void> properties(std::shared_ptr<Impl> self, RequestId id, Delegate* d) {
    co_await asio::post(self->executor, asio::use_awaitable);  // never inline from submit
    std::vector<InstalledService> found;
    try {
      // Takes the Impl as a parameter, not a capture: parameters are copied into the coroutine's
      // frame, while captures stay in the lambda object.
      auto ask = [](std::shared_ptr<Impl> s) -> asio::awaitable<std::vector<InstalledService>> {
        auto c = co_await s->open();
        co_return co_await s->builds(*c);
      };
      // One limit spans connecting, the hello and the listing together.
      auto asking = within(self->clock, self->options.requestTimeout, ask(self));
      found = co_await std::move(asking);
    } catch (...) {
      // A service that does not answer has nothing installed.
    }
    if (auto* del = self->alive(d)) del->foundProperties(id, found);
    // Looked up afresh because `foundProperties` may itself have called `forget`.
    if (auto* del = self->alive(d)) del->finished(id, Result::completed, 0);
  }

  static asio::awaitable<void> activation(std::shared_ptr<Impl> self, RequestId id, Delegate* d) {
    co_await asio::post(self->executor, asio::use_awaitable);
    std::optional<Failure> failure;
    std::string result;
    try {
      auto activate = [](std::shared_ptr<Impl> s, RequestId id, Delegate* d) -> asio::awaitable<std::string> {
        auto c = co_await s->open();
        InstalledService ours;
        ours.version = s->options.version;
        ours.shortVersion = s->options.shortVersion;
        // Asks about the first enabled build only: for a disabled A, then enabled B and C,
        // `replacing` is called once, with B.
        for (const auto& b : co_await s->builds(*c)) {
          if (!b.enabled) continue;
          auto* del = s->alive(d);
          if (!del) co_return std::string();
          // Thrown before the activate request is written, so keeping the old build leaves the
          // service untouched; the delegate gets code 11.
          if (del->replacing(id, b, ours) == ReplacementAction::cancel) throw Failure{Code::requestCanceled, "kept"};
          break;
        }
        json::Value request = json::Value::object();
        request["op"] = "service.activate";
        request["version"] = ours.version;
        request["shortVersion"] = ours.shortVersion;
        // Runs inside `call` while the reply is still awaited, so the delegate hears of the
        // approval before the outcome.
        std::function<void(const json::Value&)> onEvent = [s, d, id](const json::Value& event) {
          if (event.value("event", "") != "service.needsApproval") return;
          if (auto* del = s->alive(d)) del->needsUserApproval(id);
        };
        json::Value r = co_await c->call(std::move(request), onEvent);
        co_return r.value("result", "");
      };
      // The approval limit also covers connecting, listing and the delegate's answer, not just the
      // user's wait.
      auto activating = within(self->clock, self->options.approvalTimeout, activate(self, id, d));
      result = co_await std::move(activating);
    } catch (const Failure& f) {
      failure = f;
    } catch (const std::exception& e) {
      failure = Failure{Code::unknown, e.what()};
    }
    auto* del = self->alive(d);
    if (!del) co_return;
    if (failure) {
      del->failed(id, failure->code, failure->description);
    } else if (result == "completed") {
      del->finished(id, Result::completed, 0);
    } else if (result == "willCompleteAfterReboot") {
      del->finished(id, Result::willCompleteAfterReboot, 1);
    } else {
      // Also taken when the reply has no "result", which reads as an empty string. The raw values
      // 0, 1 and 2 follow the order of `Result`.
      del->finished(id, Result::other, 2);
    }
  }
};

LocalServiceInstaller::LocalServiceInstaller(asio::any_io_executor executor, Clock& clock, Options options)
    : impl_(std::make_shared<Impl>(executor, clock, std::move(options))), tasks_(executor) {}

// Emptied first, so a coroutine that still resumes finds no delegate. `tasks_` is declared after
// `impl_` and is therefore destroyed before it.
LocalServiceInstaller::~LocalServiceInstaller() { impl_->live.clear(); }

// The delegate is registered before the spawn because the coroutine reports only to delegates in
// `live`. Ids start at 1 and are shared with listings.
ServiceInstaller::RequestId LocalServiceInstaller::submitActivation(Delegate& delegate) {
  impl_->live.insert(&delegate);
  RequestId id = ++impl_->next;
  tasks_.spawn(Impl::activation(impl_, id, &delegate));
  return id;
}

ServiceInstaller::RequestId LocalServiceInstaller::submitProperties(Delegate& delegate) {
  impl_->live.insert(&delegate);
  RequestId id = ++impl_->next;
  tasks_.spawn(Impl::properties(impl_, id, &delegate));
  return id;
}

void LocalServiceInstaller::forget(Delegate& delegate) { impl_->live.erase(&delegate); }

}  // namespace wren
