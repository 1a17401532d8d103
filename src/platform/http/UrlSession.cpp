// The one file of the URL-session stand-in that instantiates Beast and Asio coroutines.
#include "platform/http/UrlSession.h"

#include "platform/http/RequestLine.h"
#include "platform/net/CloseOnExec.h"
#include "platform/net/Resolver.h"

#include "platform/http/Transport_p.h"
#include "platform/tls/TlsClient.h"
#include "platform/tls/TrustStore.h"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace wren::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Code = UrlError::Code;
using namespace asio::experimental::awaitable_operators;
using detail::steady;
using detail::tuple;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

[[noreturn]] void fail(Code code, const std::string& text, std::error_code system = {}) {
  throw UrlError(code, text, system);
}

using SteadyTime = std::chrono::steady_clock::time_point;

// The TCP stream under TLS, whose idle limit starts again at every read and write of the socket.
// TLS hands bytes up a whole record (up to 16 KiB) at a time, and on a slow link one record takes
// longer to arrive than the limit while its bytes keep coming; the handshake, too, is many socket
// reads under one step. Timing each socket operation makes the limit one on a wait without
// progress, whatever TLS does above it.
class IdleTimedStream {
 public:
  using next_layer_type = beast::tcp_stream;
  using lowest_layer_type = next_layer_type::socket_type;
  using executor_type = next_layer_type::executor_type;

  IdleTimedStream(asio::any_io_executor ex, std::chrono::steady_clock::duration idle, SteadyTime deadline)
      : next_(std::move(ex)), idle_(idle), deadline_(deadline) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  next_layer_type& next_layer() noexcept { return next_; }
  const next_layer_type& next_layer() const noexcept { return next_; }
  lowest_layer_type& lowest_layer() noexcept { return next_.socket(); }
  const lowest_layer_type& lowest_layer() const noexcept { return next_.socket(); }

  /// The limits of the task now using the stream (a kept-alive stream serves several).
  void limits(std::chrono::steady_clock::duration idle, SteadyTime deadline) {
    idle_ = idle;
    deadline_ = deadline;
  }

  /// Now plus the idle limit, never past the task's total limit.
  SteadyTime expiry() const { return std::min(std::chrono::steady_clock::now() + idle_, deadline_); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    next_.expires_at(expiry());
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    next_.expires_at(expiry());
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  next_layer_type next_;
  std::chrono::steady_clock::duration idle_;
  SteadyTime deadline_;
};

using Stream = asio::ssl::stream<IdleTimedStream>;

// Where the body goes: memory for data tasks, a private file for downloads, the caller's handler
// for streams (which may stop the task).
struct Sink {
  Bytes* memory = nullptr;
  int fd = -1;
  std::size_t limit = 0;
  std::uint64_t written = 0;
  const StreamHandler* handler = nullptr;
  bool stopped = false;
  void put(const std::uint8_t* p, std::size_t n) {
    written += n;
    if (handler) {
      if (n > 0 && handler->body && !handler->body(ByteView(p, n))) stopped = true;
    } else if (memory) {
      if (memory->size() + n > limit) fail(Code::dataLengthExceedsMaximum, "body too large");
      memory->insert(memory->end(), p, p + n);
    } else {
      while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
          if (errno == EINTR) continue;
          fail(Code::cannotWriteToFile, "cannot write the download", std::error_code(errno, std::generic_category()));
        }
        p += w;
        n -= static_cast<std::size_t>(w);
      }
    }
  }
};

// gzip content decoding as the body arrives: each piece is inflated into the sink at once, so the
// sink's limit acts on the decoded body as soon as it passes it, not after the whole compressed
// body is in. The compressed bytes have a limit of their own (`limit`): input that decodes to
// nothing, such as empty stored blocks, must end too.
class GzipBodyDecoder {
 public:
  explicit GzipBodyDecoder(std::size_t limit) : limit_(limit) {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) fail(Code::badServerResponse, "gzip");
  }
  ~GzipBodyDecoder() { inflateEnd(&z_); }
  GzipBodyDecoder(const GzipBodyDecoder&) = delete;
  GzipBodyDecoder& operator=(const GzipBodyDecoder&) = delete;

  void put(const std::uint8_t* p, std::size_t n, Sink& out) {
    compressed_ += n;
    if (compressed_ > limit_) fail(Code::dataLengthExceedsMaximum, "body too large");
    if (ended_ || n == 0) return;  // nothing after the first member is read
    z_.next_in = const_cast<Bytef*>(p);
    z_.avail_in = static_cast<uInt>(n);
    while (true) {
      z_.next_out = buffer_.data();
      z_.avail_out = static_cast<uInt>(buffer_.size());
      int rc = inflate(&z_, Z_NO_FLUSH);
      out.put(buffer_.data(), buffer_.size() - z_.avail_out);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return;
      }
      // Z_BUF_ERROR: no progress without more input.
      if (rc == Z_BUF_ERROR || (rc == Z_OK && z_.avail_in == 0 && z_.avail_out != 0)) return;
      if (rc != Z_OK) fail(Code::badServerResponse, "bad gzip body");
    }
  }
  /// At the end of the body: a gzip stream that did not end is no body.
  void finish() const {
    if (!ended_) fail(Code::badServerResponse, "bad gzip body");
  }

 private:
  z_stream z_{};
  std::size_t limit_;
  std::uint64_t compressed_ = 0;
  bool ended_ = false;
  std::array<std::uint8_t, 65536> buffer_;
};

// The most body bytes taken from the connection in one read.
constexpr std::size_t chunkSize = 65536;

struct Hop {
  Response response;
  std::optional<std::string> location;  // a redirect to follow
};

// A TLS connection with what it was made with: the context its stream uses, the verdict of its
// trust check, and the timer that closes it once it has waited unused too long in a pool.
struct Connection {
  struct Verdict {
    bool cancelled = false;
    bool defaultFailed = false;
    int verifyError = 0;
  };
  Connection(const asio::any_io_executor& ex, SSL_CTX* ctx, std::chrono::steady_clock::duration idle,
             SteadyTime deadline)
      : tls(ctx), stream(IdleTimedStream(ex, idle, deadline), tls), idleTimer(ex) {}
  asio::ssl::context tls;
  Stream stream;
  Verdict verdict;
  asio::steady_timer idleTimer;
  const asio::execution_context* owner = nullptr;  // whose services its socket and timer use
  std::uint64_t generation = 0;  // the pool's generation it was made in
  std::uint64_t parked = 0;      // how often it was handed back (names the idle timer's wait)
};

}  // namespace

namespace {

// Lets the pools that keep connections of an io_context drop them when it shuts down: a socket
// must not outlive the context it was made on, while a pool may.
class PoolGuard final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit PoolGuard(asio::execution_context& context) : service(context) {}
  void watch(const std::shared_ptr<ConnectionPool::Impl>& pool);
  void shutdown() override;

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<ConnectionPool::Impl>> pools_;
};

asio::execution_context::id PoolGuard::id;

}  // namespace

struct ConnectionPool::Impl : std::enable_shared_from_this<ConnectionPool::Impl> {
  // A waiting task's wake-up: nothing when the slot is free again, or the failure to connect.
  using Waker = asio::experimental::concurrent_channel<void(boost::system::error_code, std::exception_ptr)>;
  struct Slot {
    std::vector<std::unique_ptr<Connection>> idle;
    int open = 0;  // connections open or being made, idle ones included
    std::deque<std::shared_ptr<Waker>> waiters;
  };

  explicit Impl(std::chrono::steady_clock::duration idle) : idleLimit(idle) {}

  // Wakes the first waiting task, if any (the lock held).
  static void wakeOne(Slot& slot) {
    while (!slot.waiters.empty()) {
      auto w = std::move(slot.waiters.front());
      slot.waiters.pop_front();
      if (w->try_send(boost::system::error_code(), std::exception_ptr())) return;
    }
  }

  // Ends a task's hold of the slot: `kept` goes back for the next task, `failure` ends every task
  // waiting now.
  void release(const std::string& key, std::unique_ptr<Connection> kept, std::exception_ptr failure) {
    std::unique_ptr<Connection> closing;
    {
      std::lock_guard lock(mutex);
      auto& slot = slots[key];
      if (!kept || kept->generation != generation) --slot.open;
      if (failure) {
        for (auto& w : slot.waiters) w->try_send(boost::system::error_code(), failure);
        slot.waiters.clear();
      } else {
        wakeOne(slot);
      }
      if (kept && kept->generation == generation) {
        auto* c = kept.get();
        asio::use_service<PoolGuard>(const_cast<asio::execution_context&>(*c->owner)).watch(shared_from_this());
        const auto token = ++c->parked;
        c->idleTimer.expires_after(idleLimit);
        c->idleTimer.async_wait([weak = weak_from_this(), key, c, token](boost::system::error_code ec) {
          if (ec) return;
          if (auto self = weak.lock()) self->closeParked(key, c, token);
        });
        slot.idle.push_back(std::move(kept));
      } else {
        closing = std::move(kept);
      }
    }
  }

  // The context is shutting down: its connections go now.
  void drop(const asio::execution_context* context) {
    std::vector<std::unique_ptr<Connection>> closing;
    std::lock_guard lock(mutex);
    for (auto& [key, slot] : slots) {
      for (auto& c : slot.idle) {
        if (c->owner == context) {
          closing.push_back(std::move(c));
          --slot.open;
        }
      }
      std::erase(slot.idle, nullptr);
    }
  }

  // The idle timer of a connection handed back: closes it unless a task took it since.
  void closeParked(const std::string& key, const Connection* c, std::uint64_t token) {
    std::unique_ptr<Connection> closing;
    {
      std::lock_guard lock(mutex);
      auto& slot = slots[key];
      auto& idle = slot.idle;
      auto it = std::find_if(idle.begin(), idle.end(), [&](const auto& p) { return p.get() == c; });
      if (it == idle.end() || (*it)->parked != token) return;
      closing = std::move(*it);
      idle.erase(it);
      --slot.open;
    }
    // Not from inside its own timer's handler.
    auto ex = closing->idleTimer.get_executor();
    asio::post(ex, [gone = std::shared_ptr<Connection>(std::move(closing))] {});
  }

  std::chrono::steady_clock::duration idleLimit;
  mutable std::mutex mutex;
  std::map<std::string, Slot> slots;
  std::uint64_t generation = 0;
  std::uint64_t opened = 0;
  std::string network;
};

namespace {

void PoolGuard::watch(const std::shared_ptr<ConnectionPool::Impl>& pool) {
  std::lock_guard lock(mutex_);
  std::erase_if(pools_, [](const auto& p) { return p.expired(); });
  for (const auto& p : pools_) {
    if (p.lock() == pool) return;
  }
  pools_.push_back(pool);
}

void PoolGuard::shutdown() {
  std::vector<std::weak_ptr<ConnectionPool::Impl>> pools;
  {
    std::lock_guard lock(mutex_);
    pools.swap(pools_);
  }
  for (const auto& p : pools) {
    if (auto pool = p.lock()) pool->drop(&context());
  }
}

}  // namespace

ConnectionPool::ConnectionPool(std::chrono::duration<double> idle)
    : impl_(std::make_shared<Impl>(std::chrono::duration_cast<std::chrono::steady_clock::duration>(idle))) {}

ConnectionPool::~ConnectionPool() = default;

void ConnectionPool::closeIdle() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->generation;
  for (auto& [key, slot] : impl_->slots) {
    for (auto& c : slot.idle) {
      c->idleTimer.cancel();
      auto ex = c->idleTimer.get_executor();
      asio::post(ex, [gone = std::shared_ptr<Connection>(std::move(c))] {});
      --slot.open;
    }
    slot.idle.clear();
  }
}

void ConnectionPool::onNetwork(const std::string& name) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->network == name) return;
    impl_->network = name;
  }
  closeIdle();
}

std::uint64_t ConnectionPool::opened() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->opened;
}

std::size_t ConnectionPool::idleCount() const {
  std::lock_guard lock(impl_->mutex);
  std::size_t n = 0;
  for (const auto& [key, slot] : impl_->slots) n += slot.idle.size();
  return n;
}

namespace {

// A task's hold of its host's slot in a pool; let go when the task ends however it ends.
class SlotHold {
 public:
  SlotHold(std::shared_ptr<ConnectionPool::Impl> pool, std::string key) : pool_(std::move(pool)), key_(std::move(key)) {}
  ~SlotHold() {
    if (held_) pool_->release(key_, nullptr, nullptr);
  }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

  /// Takes a connection of the host: a kept-alive one when there is one, else null (the caller
  /// connects). While the host's connection is in use it waits for it, at most until `until`; once
  /// it has waited `overflow`, it goes on to a connection of its own.
  asio::awaitable<std::unique_ptr<Connection>> take(SteadyTime until, std::chrono::steady_clock::duration overflow) {
    auto ex = co_await asio::this_coro::executor;
    const auto overflowAt = std::chrono::steady_clock::now() + overflow;
    bool overflowed = false;
    while (true) {
      std::shared_ptr<ConnectionPool::Impl::Waker> waker;
      {
        std::lock_guard lock(pool_->mutex);
        auto& slot = pool_->slots[key_];
        if (!slot.idle.empty()) {
          held_ = true;
          auto c = std::move(slot.idle.back());
          slot.idle.pop_back();
          c->idleTimer.cancel();
          co_return c;
        }
        if (slot.open == 0 || overflowed) {
          held_ = true;
          ++slot.open;
          co_return nullptr;
        }
        waker = std::make_shared<ConnectionPool::Impl::Waker>(ex, 1);
        slot.waiters.push_back(waker);
      }
      asio::steady_timer timer(ex, std::min(until, overflowAt) - std::chrono::steady_clock::now());
      auto r = co_await (waker->async_receive(tuple) || timer.async_wait(tuple));
      if (r.index() == 0 && !std::get<0>(std::get<0>(r))) {
        if (auto failure = std::get<1>(std::get<0>(r))) std::rethrow_exception(failure);
        continue;  // a connection came free, or went
      }
      {
        std::lock_guard lock(pool_->mutex);
        auto& slot = pool_->slots[key_];
        std::erase(slot.waiters, waker);
        // A wake-up that came as this task stopped waiting goes on to the next.
        if (waker->ready()) ConnectionPool::Impl::wakeOne(slot);
      }
      if (r.index() == 1 && !std::get<0>(std::get<1>(r))) {
        if (std::chrono::steady_clock::now() < until) {
          overflowed = true;
          continue;
        }
        fail(Code::timedOut, "waiting for a connection timed out");
      }
      fail(Code::cancelled, "cancelled");
    }
  }

  /// Hands the connection back for the next task.
  void keep(std::unique_ptr<Connection> c) {
    held_ = false;
    pool_->release(key_, std::move(c), nullptr);
  }
  /// The connection could not be made: the tasks waiting for it end with the same failure.
  void failed(std::exception_ptr failure) {
    held_ = false;
    pool_->release(key_, nullptr, std::move(failure));
  }
  void opened() {
    std::lock_guard lock(pool_->mutex);
    ++pool_->opened;
  }
  std::uint64_t generation() const {
    std::lock_guard lock(pool_->mutex);
    return pool_->generation;
  }

 private:
  std::shared_ptr<ConnectionPool::Impl> pool_;
  std::string key_;
  bool held_ = false;
};

// Opens a TLS connection to `t`: lookup (or override), connect, handshake with the trust check.
asio::awaitable<std::unique_ptr<Connection>> open(const SessionConfig& config, const detail::Target& t,
                                                  std::chrono::steady_clock::duration idle, SteadyTime resourceDeadline) {
  auto ex = co_await asio::this_coro::executor;
  auto expiry = [&] { return std::min(std::chrono::steady_clock::now() + idle, resourceDeadline); };

  // Resolve (or take the override), bounded like any other step.
  std::vector<tcp::endpoint> endpoints;
  if (config.resolver) {
    asio::steady_timer timer(ex, expiry() - std::chrono::steady_clock::now());
    auto port = static_cast<std::uint16_t>(std::stoi(t.port));
    std::vector<asio::ip::address> found;
    try {
      auto r = co_await (config.resolver->lookup(t.host, port) || timer.async_wait(tuple));
      if (r.index() == 1) {
        if (std::get<0>(std::get<1>(r)) == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
        fail(Code::timedOut, "name lookup timed out");
      }
      found = std::move(std::get<0>(r));
    } catch (const net::LookupError& e) {
      fail(Code::cannotFindHost, std::string("lookup: ") + e.what());
    } catch (const boost::system::system_error& e) {
      if (e.code() == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
      throw;
    }
    for (const auto& a : found) endpoints.emplace_back(a, port);
  } else {
    const std::string name = detail::connectName(config.resolve, t);
    tcp::resolver resolver(ex);
    asio::steady_timer timer(ex, expiry() - std::chrono::steady_clock::now());
    auto r = co_await (resolver.async_resolve(name, t.port, tuple) || timer.async_wait(tuple));
    if (r.index() == 1) {
      // A cancelled caller stops the timer too; that is a cancellation, not a time-out.
      if (std::get<0>(std::get<1>(r)) == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
      fail(Code::timedOut, "name lookup timed out");
    }
    auto [ec, results] = std::get<0>(r);
    if (ec) detail::failTransport(ec, "lookup");
    for (const auto& e : results) endpoints.push_back(e.endpoint());
  }

  auto store = config.trust ? config.trust : tls::TrustStore::deployment();
  auto c = std::make_unique<Connection>(ex, tls::newClientContext(store, {"http/1.1"}), idle, resourceDeadline);
  // The check holds nothing of the task that made the connection: a kept-alive connection
  // outlives it.
  tls::prepareConnection(c->stream.native_handle(), t.host,
                         [verdict = &c->verdict, host = t.host, delegate = config.delegate](const tls::ServerTrust& trust) {
                           auto defaultCheck = [&] {
                             bool ok = trust.evaluate(host).has_value();
                             if (!ok) {
                               verdict->defaultFailed = true;
                               verdict->verifyError = trust.lastVerifyError();
                             }
                             return ok;
                           };
                           if (!delegate) return defaultCheck();
                           switch (delegate->didReceive({AuthChallenge::Method::serverTrust, host, &trust})) {
                             case Disposition::useCredential: return true;
                             case Disposition::performDefaultHandling: return defaultCheck();
                             case Disposition::cancelAuthenticationChallenge: verdict->cancelled = true; return false;
                           }
                           return false;
                         });
  auto& stream = c->stream;
  const auto& verdict = c->verdict;

  // From here on every socket read and write starts the idle limit again (see IdleTimedStream).
  beast::get_lowest_layer(stream).expires_at(expiry());
  auto [cec, endpoint] = co_await net::connectCloseOnExec(beast::get_lowest_layer(stream), endpoints);
  if (cec) detail::failTransport(cec, "connect");
  boost::system::error_code ignored;
  beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ignored);
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, tuple);
  ERR_clear_error();
  if (hec) {
    if (verdict.cancelled) fail(Code::cancelled, "server trust refused");
    if (verdict.defaultFailed) fail(detail::certificateCode(verdict.verifyError), "certificate refused");
    if (hec == beast::error::timeout) fail(Code::timedOut, "TLS handshake timed out");
    if (hec == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
    // A socket failure under the handshake (a reset, above all) is the connection's, not TLS's.
    if (hec.category() == boost::system::system_category()) detail::failTransport(hec, "TLS handshake");
    fail(Code::secureConnectionFailed, "TLS handshake: " + hec.message());
  }
  // The peer was checked once, at the handshake; it never asks again.
  SSL_set_options(stream.native_handle(), SSL_OP_NO_RENEGOTIATION);
  co_return c;
}

using Parser = bhttp::response_parser<bhttp::buffer_body>;

asio::awaitable<Hop> exchange(const SessionConfig& config, const Request& request, const std::string& url,
                              const detail::Target& t, Sink& sink, const Progress& progress,
                              SteadyTime resourceDeadline, bool decode) {
  const auto idle = steady(request.idleTimeout.value_or(config.requestTimeout));
  const std::size_t bodyLimit = request.maxBody ? std::min(*request.maxBody, config.maxBody) : config.maxBody;
  auto expiry = [&] { return std::min(std::chrono::steady_clock::now() + idle, resourceDeadline); };

  // Only data tasks keep their connections: a download or a stream may end mid-body.
  std::shared_ptr<ConnectionPool::Impl> pool;
  if (config.connections && sink.memory && !sink.handler) pool = config.connections->impl();
  auto ex = co_await asio::this_coro::executor;
  auto& context = asio::query(ex, asio::execution::context);
  std::optional<SlotHold> hold;
  std::unique_ptr<Connection> conn;
  if (pool) {
    hold.emplace(pool, t.host + ":" + t.port + "|" + detail::connectName(config.resolve, t) + "|" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(&context)));
    conn = co_await hold->take(expiry(), steady(config.connectionWait));
  }
  bool reused = conn != nullptr;

  bhttp::request<bhttp::vector_body<std::uint8_t>> req;
  if (!requestline::validMethod(request.method)) fail(Code::badURL, "bad request method");
  req.method_string(request.method);
  req.target(t.target);
  req.version(11);
  req.set(bhttp::field::host, t.hostHeader);
  bool callerEncoding = false;
  for (const auto& [name, value] : request.headers) {
    if (!requestline::validHeaderName(name)) fail(Code::badURL, "bad header name");
    auto clean = requestline::headerValue(value);
    if (!clean) fail(Code::badURL, "bad header value");
    auto l = lower(name);
    if (l == "host" || l == "connection" || l == "content-length" || l == "transfer-encoding") continue;
    if (l == "accept-encoding") callerEncoding = true;
    req.insert(name, *clean);
  }
  if (decode && !callerEncoding) req.set(bhttp::field::accept_encoding, "gzip");
  if (!pool) req.set(bhttp::field::connection, "close");
  req.body() = request.body;
  req.prepare_payload();
  beast::flat_buffer buffer;
  std::optional<Parser> parsing;
  while (true) {
    if (!conn) {
      try {
        conn = co_await open(config, t, idle, resourceDeadline);
      } catch (const UrlError& e) {
        // The tasks waiting for this host would meet the same: they end with it now, not one
        // after another. A cancelled task tells them nothing.
        if (hold && e.code() != Code::cancelled) hold->failed(std::current_exception());
        throw;
      }
      if (hold) {
        hold->opened();
        conn->generation = hold->generation();
        conn->owner = &context;
      }
    }
    conn->stream.next_layer().limits(idle, resourceDeadline);
    auto& stream = conn->stream;
    auto [wec, written] = co_await bhttp::async_write(stream, req, tuple);
    buffer.clear();
    parsing.emplace();
    parsing->body_limit(boost::none);
    boost::system::error_code rec;
    if (!wec) {
      while (!parsing->is_header_done()) {
        auto [ec, headBytes] = co_await bhttp::async_read_some(stream, buffer, *parsing, tuple);
        rec = ec == bhttp::error::need_buffer ? boost::system::error_code() : ec;
        if (rec) break;
      }
    }
    // A kept-alive connection the server closed while it waited: once more on a new one, as long
    // as nothing of a reply came.
    auto closed = [](const boost::system::error_code& ec) {
      return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
             ec == asio::ssl::error::stream_truncated || ec == bhttp::error::end_of_stream;
    };
    if ((closed(wec) || closed(rec)) && reused && !parsing->got_some()) {
      conn.reset();
      reused = false;
      continue;
    }
    if (wec) detail::failTransport(wec, "send");
    if (rec) detail::failTransport(rec, "reply");
    break;
  }
  auto& stream = conn->stream;
  auto& parser = *parsing;

  Hop hop;
  auto& head = parser.get();
  hop.response.status = static_cast<int>(head.result_int());
  for (const auto& f : head) {
    auto name = lower(f.name_string());
    auto [it, fresh] = hop.response.headers.try_emplace(name, f.value());
    if (!fresh) it->second += ", " + std::string(f.value());
  }
  int s = hop.response.status;
  if ((s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && hop.response.headers.count("location")) {
    hop.location = hop.response.headers["location"];
    co_return hop;
  }

  std::optional<std::uint64_t> expected;
  if (auto len = parser.content_length()) expected = *len;
  hop.response.url = url;
  if (sink.handler && sink.handler->head && !sink.handler->head(hop.response, expected)) {
    // Returning drops the stream, which closes the connection without reading further.
    sink.stopped = true;
    co_return hop;
  }
  bool gzip = decode && lower(hop.response.headers["content-encoding"]).find("gzip") != std::string::npos;
  // A body kept in memory and announced past its limit is refused before a byte of it is read.
  if (sink.memory && expected && *expected > bodyLimit) fail(Code::dataLengthExceedsMaximum, "body too large");
  // Both on the heap, made only once a body is read (the decoder only for a gzip body): a
  // request waiting for its reply carries neither in its frame.
  std::unique_ptr<GzipBodyDecoder> gunzip;
  if (gzip) gunzip = std::make_unique<GzipBodyDecoder>(bodyLimit);
  std::unique_ptr<std::uint8_t[]> chunk;
  while (!parser.is_done()) {
    if (!chunk) chunk.reset(new std::uint8_t[chunkSize]);
    parser.get().body().data = chunk.get();
    parser.get().body().size = chunkSize;
    auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, parser, tuple);
    if (ec == bhttp::error::need_buffer) ec = {};
    // What arrived before a failure is handed over first: a stream's caller may have enough.
    std::size_t got = chunkSize - parser.get().body().size;
    if (gunzip) {
      gunzip->put(chunk.get(), got, sink);
    } else {
      sink.put(chunk.get(), got);
    }
    if (sink.stopped) co_return hop;
    if (progress && got) progress(sink.written, expected);
    if (ec) detail::failTransport(ec, "reply body");
  }
  if (gunzip) gunzip->finish();
  // The whole reply read and nothing after it: the connection can carry the next request.
  if (hold && parser.keep_alive() && buffer.size() == 0) hold->keep(std::move(conn));
  co_return hop;
}

asio::awaitable<Response> run(const SessionConfig& config, Request request, Sink& sink, const Progress& progress,
                              bool decode) {
  for (const auto& [name, value] : config.additionalHeaders) {
    auto named = std::any_of(request.headers.begin(), request.headers.end(),
                             [&](const auto& h) { return lower(h.first) == lower(name); });
    if (!named) request.headers.emplace_back(name, value);
  }
  // Checked before any connection: a method or header that would change the request's shape is the
  // caller's error, whatever the network does.
  if (!requestline::validMethod(request.method)) fail(Code::badURL, "bad request method");
  for (const auto& [name, value] : request.headers) {
    if (!requestline::validHeaderName(name) || !requestline::validHeaderValue(value)) fail(Code::badURL, "bad header");
  }
  auto deadline = std::chrono::steady_clock::now() + steady(config.resourceTimeout);
  std::string url = request.url;
  for (int redirects = 0;; ++redirects) {
    detail::Target t = detail::parseUrl(url, "https");
    Hop hop = co_await exchange(config, request, url, t, sink, progress, deadline, decode);
    if (!hop.location) co_return hop.response;
    if (redirects >= config.maxRedirects) fail(Code::httpTooManyRedirects, "too many redirects");
    auto base = boost::urls::parse_uri(url);
    auto ref = boost::urls::parse_uri_reference(*hop.location);
    if (!base || !ref) fail(Code::badServerResponse, "bad redirect location");
    boost::urls::url next;
    if (!boost::urls::resolve(*base, *ref, next)) fail(Code::badServerResponse, "bad redirect location");
    if (lower(next.scheme()) != "https") fail(Code::insecureRedirect, "redirect away from https");
    int s = hop.response.status;
    if (s == 303 || ((s == 301 || s == 302) && lower(request.method) == "post")) {
      if (lower(request.method) != "head") request.method = "GET";
      request.body.clear();
      std::erase_if(request.headers, [](const auto& h) {
        auto l = lower(h.first);
        return l == "content-type";
      });
    }
    // Credentials meant for one host never follow a redirect to another.
    if (lower(next.encoded_host_and_port()) != lower(base->encoded_host_and_port())) {
      std::erase_if(request.headers, [](const auto& h) {
        auto l = lower(h.first);
        return l == "authorization" || l == "cookie" || l == "proxy-authorization";
      });
    }
    url = std::string(next.buffer());
  }
}

}  // namespace

UrlSession::UrlSession(SessionConfig config) : config_(std::move(config)) {}
UrlSession::~UrlSession() = default;

namespace {

// The tasks take the configuration by value, copied when the task is made (a coroutine starts only
// when first awaited): the session may be destroyed while one of its tasks still runs.
asio::awaitable<Response> dataTask(const SessionConfig config, Request request) {
  Bytes body;
  Sink sink{&body, -1, request.maxBody ? std::min(*request.maxBody, config.maxBody) : config.maxBody};
  Response response;
  try {
    response = co_await run(config, std::move(request), sink, {}, true);
  } catch (const boost::system::system_error& e) {
    // A caller cancelled between two steps meets the toolkit's own error at the next co_await.
    if (e.code() == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
    throw;
  }
  response.body = std::move(body);
  co_return response;
}

asio::awaitable<StreamEnd> streamTask(const SessionConfig config, Request request, StreamHandler handler) {
  Sink sink;
  sink.handler = &handler;
  StreamEnd end;
  try {
    end.response = co_await run(config, std::move(request), sink, {}, false);
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
    throw;
  }
  end.received = sink.written;
  end.stopped = sink.stopped;
  co_return end;
}

asio::awaitable<Download> downloadTask(const SessionConfig config, Request request, std::filesystem::path directory,
                                       Progress progress) {
  std::string pattern = (directory / "download-XXXXXX").string();
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail(Code::cannotCreateFile, "cannot create the download file", std::error_code(errno, std::generic_category()));
  std::filesystem::path file = pattern;
  Sink sink{nullptr, fd, 0};
  std::exception_ptr error;
  Download out;
  try {
    out.response = co_await run(config, std::move(request), sink, progress, false);
    out.file = file;
    out.size = sink.written;
    if (::fsync(fd) != 0) fail(Code::cannotWriteToFile, "cannot write the download", std::error_code(errno, std::generic_category()));
  } catch (const boost::system::system_error& e) {
    error = std::current_exception();
    if (e.code() == asio::error::operation_aborted) {
      try {
        fail(Code::cancelled, "cancelled");
      } catch (...) {
        error = std::current_exception();
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  ::close(fd);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::rethrow_exception(error);
  }
  co_return out;
}

}  // namespace

asio::awaitable<Response> UrlSession::data(Request request) { return dataTask(config_, std::move(request)); }

asio::awaitable<StreamEnd> UrlSession::stream(Request request, StreamHandler handler) {
  return streamTask(config_, std::move(request), std::move(handler));
}

asio::awaitable<Download> UrlSession::download(Request request, std::filesystem::path directory, Progress progress) {
  return downloadTask(config_, std::move(request), std::move(directory), std::move(progress));
}

}  // namespace wren::http
