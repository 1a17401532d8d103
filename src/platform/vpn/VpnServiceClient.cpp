/*
 * Carries each VPN service call as a JSON request over one shared Unix-socket connection, opened
 * by the first call that needs it. `ready` supplies a link that has passed the peer check and the
 * hello, `exchange` numbers the request, queues its frame and waits, and `readLoop` matches the
 * reply to the waiter by id. A broken link goes through `drop`, which fails its waiting requests
 * and tells the listener; the next call then opens a new one. The state is changed without locks,
 * so everything must run on one executor without overlapping.
 */
#include "platform/vpn/VpnServiceClient.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <map>
#include <optional>
#include <cstdint>
#include <deque>
#include <exception>
#include <tuple>
#include <utility>

#include "platform/async/OnceEvent.h"
#include "platform/async/ResumeOnce.h"
#include "platform/async/TaskSet.h"
#include "platform/async/Within.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/EpochDate.h"
#include "platform/net/CloseOnExec.h"

namespace wren {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Code = VpnError::ClientCode;

namespace {

// A request's frame waiting to be written.
struct Outgoing {
  // Lets `unqueue` find the frame again, and tells a timed-out request whether its own frame is
  // the one being written.
  std::uint64_t id = 0;
  std::string frame;
};

// One open connection. Requests in flight belong to it, so a drop fails exactly those.
struct Link {
  explicit Link(asio::any_io_executor ex) : socket(std::move(ex)) {}
  Socket socket;
  // Goes from true to false once, in `drop`; a link is never reopened, a new one replaces it.
  bool open = true;
  // Waiters by request id. An entry leaves when its reply arrives, its wait is given up or the
  // link drops, so a late reply finds nobody.
  std::map<std::uint64_t, ResumeOnce<json::Value>> pending;
  std::deque<Outgoing> writes;
  // The sum of the frame sizes in `writes`. The frame being written has already left the queue and
  // is not counted.
  std::size_t queuedBytes = 0;
  // True while a `writeLoop` runs for this link. Two loops at once could interleave their frames
  // on the stream.
  bool writing = false;
  // The request whose frame is being written now; it cannot be taken back halfway.
  std::optional<std::uint64_t> inFlight;
};

// Decodes a base64 member to raw bytes; a missing, non-text or undecodable member is a protocol
// error.
std::string bytesText(const json::Value& v, const char* key) {
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) throw VpnError::client(Code::protocol, std::string("missing ") + key);
  auto bytes = base64::decode(it->get<std::string>());
  if (!bytes) throw VpnError::client(Code::protocol, std::string("malformed ") + key);
  return asString(*bytes);
}

VpnError notReading() {
  return VpnError::client(Code::protocol, "the VPN service is not taking requests");
}

// The `status` reply's result. Throws VpnError (the protocol error) for a reply of the wrong shape.
VpnConnectionInfo connectionInfoOf(const json::Value& result) {
  VpnConnectionInfo info;
  auto status = result.find("status");
  if (status == result.end() || !status->is_number_integer()) throw VpnError::client(Code::protocol, "missing status");
  auto s = status->get<std::int64_t>();
  // Negative numbers and those above 1000 become 1000, which no `VpnStatus` has: -1 gives 1000, 7
  // stays 7. The narrowing to int therefore cannot turn a strange number into a known status.
  info.status = s < 0 || s > 1000 ? 1000 : static_cast<int>(s);
  auto date = result.find("connectedDate");
  if (date != result.end() && !date->is_null()) {
    std::optional<std::chrono::system_clock::time_point> since;
    // A date that is not a number leaves `since` empty and is refused below, whereas an absent or
    // null date just means no date.
    if (date->is_number()) since = unixTimePoint(date->get<double>());
    if (!since) throw VpnError::client(Code::protocol, "malformed connectedDate");
    info.connectedDate = *since;
  }
  // Newer services name the tunnel's device; an older one leaves it out.
  auto device = result.find("interface");
  if (device != result.end() && !device->is_null()) {
    if (!device->is_string() || device->get<std::string>().empty())
      throw VpnError::client(Code::protocol, "malformed interface");
    info.interface = device->get<std::string>();
  }
  return info;
}

}  // namespace

// Held by shared_ptr so that the loops can take weak references to it and notice when the client
// is gone.
struct VpnServiceClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::any_io_executor ex, Clock& c, Options o)
      : executor(ex), clock(c), options(std::move(o)), tasks(std::move(ex)) {}

  asio::any_io_executor executor;
  Clock& clock;
  Options options;
  // Set once the hello has succeeded, and cleared by `drop`; a link still being opened is not
  // visible here.
  std::shared_ptr<Link> link;
  // Non-null while one caller opens a connection; the others wait on it.
  std::shared_ptr<OnceEvent> opening;
  // Raised before use, so the first id is 1. It runs on across reconnections, so ids are not
  // reused on a new link.
  std::uint64_t nextId = 0;
  StatusListener listener;
  // The connections' read and write loops; declared last, so destroying the client cancels them.
  TaskSet tasks;

  // Closes a link and fails its requests with `why`. Both loops and a timed-out request may call
  // it for the same link; calls after the first do nothing.
  void drop(const std::shared_ptr<Link>& l,
            const VpnError& why = VpnError::client(Code::connectionLost, "the VPN service connection dropped")) {
    if (!l->open) return;
    l->open = false;
    boost::system::error_code ignored;
    l->socket.close(ignored);
    l->writes.clear();
    l->queuedBytes = 0;
    // Moved out first, so that code run by a failing waiter cannot change the map during the walk.
    auto pending = std::move(l->pending);
    for (auto& [id, box] : pending) box.fail(std::make_exception_ptr(why));
    // The listener hears only of the loss of the published link, not of one that failed its hello.
    // `link` is cleared before the call, so a listener that looks finds no dead connection.
    if (link == l) {
      link.reset();
      if (listener) listener(std::string());
    }
  }

  // The loops hold the client's state weakly: they end when it goes, without keeping it alive.
  static asio::awaitable<void> writeLoop(std::weak_ptr<Impl> weak, std::shared_ptr<Link> l) {
    // Ends when the queue is empty; the next `send` starts another loop. Nothing suspends between
    // this test and clearing `writing`, so no frame can be queued unnoticed in between.
    while (l->open && !l->writes.empty()) {
      Outgoing out = std::move(l->writes.front());
      l->writes.pop_front();
      // Taken off the count as writing starts. `out` lives in the coroutine's frame and keeps the
      // bytes valid until the write completes.
      l->queuedBytes -= out.frame.size();
      l->inFlight = out.id;
      auto [ec, n] = co_await asio::async_write(l->socket, asio::buffer(out.frame), asio::as_tuple(asio::use_awaitable));
      l->inFlight.reset();
      if (ec) {
        if (auto self = weak.lock()) self->drop(l);
        break;
      }
    }
    l->writing = false;
  }

  // Queues a request's frame. A service that stops reading must not make the client hold every
  // frame it is given: past the queue's bound the request fails at once.
  void send(const std::shared_ptr<Link>& l, std::uint64_t id, std::string frame) {
    // An empty queue takes a frame of any size, so one large request can still go out. With a
    // bound of 100, a 150-byte frame enters an empty queue, but 50 bytes after 60 queued make 110
    // and are refused.
    if (!l->writes.empty() && l->queuedBytes + frame.size() > options.maxQueuedBytes) throw notReading();
    l->queuedBytes += frame.size();
    l->writes.push_back({id, std::move(frame)});
    if (l->writing) return;
    l->writing = true;
    // When the task set takes no more work, the frame and the flag are put back as they were;
    // `exchange` removes the waiter when this throws.
    if (!tasks.spawn(writeLoop(weak_from_this(), l))) {
      l->writing = false;
      unqueue(l, id);
      throw VpnError::client(Code::connectionLost, "the VPN service client is stopping");
    }
  }

  // Takes a request's frame back when it has not started to go out; true when it was still queued.
  static bool unqueue(const std::shared_ptr<Link>& l, std::uint64_t id) {
    for (auto it = l->writes.begin(); it != l->writes.end(); ++it) {
      if (it->id != id) continue;
      l->queuedBytes -= it->frame.size();
      l->writes.erase(it);
      return true;
    }
    return false;
  }

  // Reads a four-byte header, then the body whose length it gives, until the stream fails or
  // breaks the format. There is no resynchronising within a stream, so a bad frame ends the
  // connection.
  static asio::awaitable<void> readLoop(std::weak_ptr<Impl> weak, std::shared_ptr<Link> l) {
    std::array<std::uint8_t, 4> header{};
    std::string body;
    while (l->open) {
      auto [ec, n] = co_await asio::async_read(l->socket, asio::buffer(header), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto len = VpnSocket::bodyLength(header);
      if (!len) break;  // a peer that breaks the size cap is not read any further
      body.resize(*len);
      std::tie(ec, n) = co_await asio::async_read(l->socket, asio::buffer(body), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto message = VpnSocket::parseBody(body);
      if (!message) break;
      // Locked only after the reads and released at the end of each round, so a loop waiting for
      // data does not keep the client alive.
      auto self = weak.lock();
      if (!self) break;
      // A message with an unsigned id is a reply. An id without a waiter, such as one that timed
      // out, is skipped and the link stays up.
      auto id = message->find("id");
      if (id != message->end() && id->is_number_unsigned()) {
        auto it = l->pending.find(id->get<std::uint64_t>());
        if (it != l->pending.end()) {
          // Copied and erased before resuming, so the entry is already gone when the waiter runs
          // and `it` is not used afterwards.
          auto box = it->second;
          l->pending.erase(it);
          box.resume(std::move(*message));
        }
        continue;
      }
      auto event = message->find("event");
      auto provider = message->find("provider");
      if (event != message->end() && *event == "status" && provider != message->end() && provider->is_string()) {
        // Events are passed on only from the published link, so nothing is reported before the
        // hello is done.
        if (self->listener && self->link == l) self->listener(provider->get<std::string>());
      }
    }
    // Whatever ended the loop, the requests still waiting must fail now, as no reply can reach
    // them. Without the client there is only the socket to close.
    if (auto self = weak.lock()) {
      self->drop(l);
    } else {
      boost::system::error_code ignored;
      l->socket.close(ignored);
    }
  }

  // Sends one request on an open link and waits for its reply's result (or its error). Every
  // failure is a VpnError of the service or of the client; a reply of the wrong shape is the
  // client's `protocol` error.
  asio::awaitable<json::Value> exchange(std::shared_ptr<Link> l, json::Value request, Clock::Duration limit) {
    std::uint64_t id = ++nextId;
    request["id"] = id;
    std::string frame;
    try {
      frame = VpnSocket::frame(request);
    } catch (const std::length_error&) {
      throw VpnError::client(Code::protocol, "request above the size limit");
    }
    // Copies share one waiter: the map holds a copy that `readLoop` resumes, while this one is
    // waited on.
    ResumeOnce<json::Value> box;
    // Registered before sending, so that even an immediate reply finds its waiter.
    l->pending.emplace(id, box);
    try {
      send(l, id, std::move(frame));
    } catch (...) {
      l->pending.erase(id);
      throw;
    }
    json::Value reply;
    try {
      reply = co_await within(clock, limit, box.wait());
    } catch (const TimeoutError&) {
      // The error depends on how far the frame got. Still queued: it is taken back and the link
      // stays. Partly written: the link goes. Fully written: only this request times out, and its
      // late reply will be ignored.
      l->pending.erase(id);
      if (unqueue(l, id)) throw notReading();
      if (l->inFlight == id) {
        // Half a frame cannot be taken back: a service that has not read it for a whole deadline
        // is not reading, and the connection goes with everything queued on it.
        drop(l, notReading());
        throw notReading();
      }
      throw VpnError::client(Code::timedOut, "the VPN service did not answer in time");
    } catch (const VpnError&) {
      // Comes from `drop`, which has already emptied the queue and the waiters, so nothing is left
      // to undo.
      throw;
    } catch (...) {
      // Reached on cancellation, among others. A queued frame is withdrawn so that an abandoned
      // request is not sent; one already being written goes on.
      l->pending.erase(id);
      unqueue(l, id);
      throw;
    }
    co_return result(reply);
  }

  // Turns a reply into its result or throws the service's own error. A successful reply without an
  // object as result gives an empty object, so callers can use `find` on it directly.
  static json::Value result(const json::Value& reply) {
    auto ok = reply.find("ok");
    if (ok == reply.end() || !ok->is_boolean()) throw VpnError::client(Code::protocol, "reply without a valid \"ok\"");
    if (ok->get<bool>()) {
      auto result = reply.find("result");
      return result != reply.end() && result->is_object() ? *result : json::Value::object();
    }
    auto error = reply.find("error");
    if (error == reply.end()) throw VpnError::client(Code::protocol, "reply without result or error");
    std::optional<VpnError> refusal;
    try {
      refusal = VpnError::read(*error);
    } catch (const json::Error&) {
      throw VpnError::client(Code::protocol, "malformed error in reply");
    }
    throw *refusal;
  }

  asio::awaitable<void> open() {
    auto l = std::make_shared<Link>(executor);
    if (net::openCloseOnExec(l->socket, asio::local::stream_protocol()))
      throw VpnError::client(Code::unreachable, "the VPN service is not running");
    auto [ec] = co_await l->socket.async_connect(asio::local::stream_protocol::endpoint(options.socketPath.string()),
                                                 asio::as_tuple(asio::use_awaitable));
    if (ec) throw VpnError::client(Code::unreachable, "the VPN service is not running");
    // Checked before anything is sent, so a service under the wrong user never sees a request.
    if (!VpnSocket::clientAccepts(options.peerCredentials(l->socket.native_handle()), options.self)) {
      boost::system::error_code ignored;
      l->socket.close(ignored);
      throw VpnError::client(Code::peerRefused, "the VPN service socket belongs to another user");
    }
    // Must run before the hello, whose reply arrives through this loop like any other.
    if (!tasks.spawn(readLoop(weak_from_this(), l))) {
      boost::system::error_code ignored;
      l->socket.close(ignored);
      throw VpnError::client(Code::connectionLost, "the VPN service client is stopping");
    }
    // Every way out but success closes this connection: a refused hello leaves nothing open.
    try {
      json::Value hello = {{"op", "hello"}, {"version", VpnSocket::protocolVersion}};
      // Uses `exchange` on the new link directly; `request` would call `ready`, which is waiting
      // for this very opening.
      const json::Value result = co_await exchange(l, std::move(hello), options.connectTimeout);
      auto version = result.find("version");
      if (version == result.end() || !version->is_number_integer() ||
          version->get<std::int64_t>() != VpnSocket::protocolVersion)
        throw VpnError::client(Code::protocol, "the VPN service speaks another protocol version");
    } catch (...) {
      drop(l);
      throw;
    }
    // Published last, so other callers cannot send on a link whose version is not yet agreed.
    link = l;
  }

  // The open link, opening one first when there is none; concurrent callers share one opening.
  asio::awaitable<std::shared_ptr<Link>> ready() {
    if (link && link->open) co_return link;
    if (opening) {
      // An own reference, because the opening caller resets `opening` before it sets the event.
      auto wait = opening;
      co_await wait->wait();
    } else {
      auto event = std::make_shared<OnceEvent>();
      opening = event;
      try {
        co_await within(clock, options.connectTimeout, open());
        // Cleared before the event is set, here and on failure, so that a caller arriving
        // afterwards sees the new link or starts a fresh attempt instead of waiting on a finished
        // one.
        opening.reset();
        event->set();
      } catch (const TimeoutError&) {
        opening.reset();
        // The time-out becomes a `VpnError` for this caller and for those waiting, who all get the
        // same exception.
        auto e = std::make_exception_ptr(VpnError::client(Code::unreachable, "the VPN service did not answer in time"));
        event->set(e);
        std::rethrow_exception(e);
      } catch (...) {
        opening.reset();
        event->set(std::current_exception());
        throw;
      }
    }
    // The link may have dropped between the end of the opening and the moment a waiting caller
    // resumes.
    if (!link || !link->open) throw VpnError::client(Code::connectionLost, "the VPN service connection dropped");
    co_return link;
  }

  // The limit starts once a link is ready. A call that must connect first can therefore take up to
  // `connectTimeout` longer.
  asio::awaitable<json::Value> request(json::Value req, std::optional<Clock::Duration> limit = std::nullopt) {
    auto l = co_await ready();
    co_return co_await exchange(l, std::move(req), limit.value_or(options.requestTimeout));
  }
};

// Opens nothing; the connection is made by the first request.
VpnServiceClient::VpnServiceClient(asio::any_io_executor executor, Clock& clock, Options options)
    : impl_(std::make_shared<Impl>(std::move(executor), clock, std::move(options))) {}

VpnServiceClient::~VpnServiceClient() {
  // Cleared first, since `disconnect` would otherwise call the listener while the client is being
  // destroyed.
  impl_->listener = nullptr;
  disconnect();
  impl_->tasks.cancelAll();
}

asio::awaitable<void> VpnServiceClient::stop() {
  impl_->listener = nullptr;
  disconnect();
  // Unlike the destructor, this waits on the task set after the link has been dropped.
  co_await impl_->tasks.stop();
}

void VpnServiceClient::disconnect() {
  // Waiting requests fail with `connectionLost`. The client remains usable: the next request opens
  // a new link.
  if (auto l = impl_->link) impl_->drop(l);
}

std::size_t VpnServiceClient::queuedBytes() const { return impl_->link ? impl_->link->queuedBytes : 0; }

void VpnServiceClient::setStatusListener(StatusListener listener) { impl_->listener = std::move(listener); }

asio::awaitable<std::vector<VpnConfiguration>> VpnServiceClient::loadConfigurations() {
  json::Value req = {{"op", "configurations.list"}};
  auto result = co_await impl_->request(std::move(req));
  std::vector<VpnConfiguration> out;
  auto list = result.find("configurations");
  // An empty array is a valid answer and gives an empty vector; a missing one is a protocol error.
  if (list == result.end() || !list->is_array()) throw VpnError::client(Code::protocol, "missing configurations");
  try {
    // One malformed entry fails the whole load, so the caller never takes a partial list for the
    // full one.
    for (const auto& c : *list) out.push_back(VpnConfiguration::read(c));
  } catch (const json::Error&) {
    throw VpnError::client(Code::protocol, "malformed configuration");
  }
  co_return out;
}

asio::awaitable<void> VpnServiceClient::saveConfiguration(VpnConfiguration configuration) {
  json::Value req = {{"op", "configurations.save"}, {"configuration", configuration.toJson()}};
  // Saving has its own limit in place of `requestTimeout`. The awaitable is lazy: nothing is sent
  // until it is awaited.
  auto saving = impl_->request(std::move(req), impl_->options.saveTimeout);
  co_await std::move(saving);
}

asio::awaitable<void> VpnServiceClient::removeConfiguration(std::string providerIdentifier) {
  json::Value req = {{"op", "configurations.remove"}, {"provider", providerIdentifier}};
  co_await impl_->request(std::move(req));
}

asio::awaitable<VpnConnectionInfo> VpnServiceClient::connectionInfo(std::string providerIdentifier) {
  json::Value req = {{"op", "status"}, {"provider", providerIdentifier}};
  auto result = co_await impl_->request(std::move(req));
  co_return connectionInfoOf(result);
}

asio::awaitable<void> VpnServiceClient::start(std::string providerIdentifier, VpnStartOptions options) {
  json::Value encoded = json::Value::object();
  // Values are arbitrary bytes, which a JSON text cannot hold unless they are UTF-8, hence base64;
  // the keys go as they are.
  for (const auto& [key, value] : options) encoded[key] = base64::encode(asBytes(value));
  json::Value req = {{"op", "start"}, {"provider", providerIdentifier}, {"options", std::move(encoded)}};
  co_await impl_->request(std::move(req));
}

asio::awaitable<void> VpnServiceClient::stop(std::string providerIdentifier) {
  json::Value req = {{"op", "stop"}, {"provider", providerIdentifier}};
  co_await impl_->request(std::move(req));
}

asio::awaitable<std::optional<VpnError>> VpnServiceClient::lastDisconnectError(std::string providerIdentifier) {
  json::Value req = {{"op", "lastError"}, {"provider", providerIdentifier}};
  auto result = co_await impl_->request(std::move(req));
  auto error = result.find("error");
  // Here the error is the answer, so it is returned; a failure of the request itself is thrown.
  if (error == result.end() || error->is_null()) co_return std::nullopt;
  try {
    co_return VpnError::read(*error);
  } catch (const json::Error&) {
    throw VpnError::client(Code::protocol, "malformed last-disconnect error");
  }
}

asio::awaitable<std::optional<std::string>> VpnServiceClient::sendProviderMessage(std::string providerIdentifier,
                                                                                   std::string message,
                                                                                   Clock::Duration deadline) {
  // The deadline covers connecting and the reply together. With 5 seconds given and 2 spent in
  // `ready`, 3 remain for the exchange and `timeoutMs` is 3000.
  auto started = impl_->clock.monoNow();
  try {
    auto l = co_await within(impl_->clock, deadline, impl_->ready());
    auto left = deadline - (impl_->clock.monoNow() - started);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    json::Value req = {{"op", "message"},
                       {"provider", providerIdentifier},
                       {"data", base64::encode(asBytes(message))},
                       {"timeoutMs", ms < 0 ? 0 : ms}};
    // Goes to `exchange` directly, because `request` would not count the connecting time against
    // the deadline.
    auto result = co_await impl_->exchange(l, std::move(req), left);
    if (!result.contains("reply")) co_return std::nullopt;
    co_return bytesText(result, "reply");
  } catch (const VpnError&) {
    co_return std::nullopt;
  } catch (const TimeoutError&) {
    co_return std::nullopt;
  } catch (const boost::system::system_error&) {
    // This clause has to stand before the one for std::exception, from which system_error derives;
    // otherwise a cancelled caller would carry on with an empty reply.
    throw;  // the caller's cancellation
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace wren
