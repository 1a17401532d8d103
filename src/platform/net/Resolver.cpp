#include "platform/net/Resolver.h"

#include "platform/deploy/Deployment.h"
#include "platform/async/ResumeOnce.h"

#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace asio = boost::asio;

namespace wren::net {
namespace {

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (int rc = ares_library_init(ARES_LIB_INIT_ALL); rc != ARES_SUCCESS) {
      throw LookupError(LookupError::Kind::failed, std::string("resolver: ") + ares_strerror(rc));
    }
  });
}

using Addresses = std::vector<asio::ip::address>;

// One lookup's channel and the waits that drive it. Everything here runs on `strand`: c-ares calls
// back into `socketState` and `answered` from inside the calls made on it.
struct Lookup : std::enable_shared_from_this<Lookup> {
  explicit Lookup(asio::any_io_executor ex) : strand(asio::make_strand(ex)), timer(strand) {}
  ~Lookup() { end(); }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer timer;
  ares_channel channel = nullptr;
  struct Watch {
    std::unique_ptr<asio::posix::stream_descriptor> descriptor;
    bool read = false;
    bool write = false;
    bool readArmed = false;
    bool writeArmed = false;
  };
  std::map<ares_socket_t, Watch> watches;
  ResumeOnce<Addresses> box;
  bool ended = false;

  static void socketState(void* data, ares_socket_t s, int readable, int writable) {
    auto* self = static_cast<Lookup*>(data);
    if (!readable && !writable) {
      auto it = self->watches.find(s);
      if (it != self->watches.end()) {
        it->second.descriptor->cancel();
        it->second.descriptor->release();  // c-ares closes its own sockets
        self->watches.erase(it);
      }
      return;
    }
    auto& w = self->watches[s];
    if (!w.descriptor) w.descriptor = std::make_unique<asio::posix::stream_descriptor>(self->strand, s);
    w.read = readable != 0;
    w.write = writable != 0;
    self->arm(s);
  }

  static void answered(void* data, int status, int, ares_addrinfo* info) {
    auto* self = static_cast<Lookup*>(data);
    if (status == ARES_SUCCESS && info) {
      Addresses out;
      for (auto* n = info->nodes; n; n = n->ai_next) {
        if (n->ai_family == AF_INET) {
          asio::ip::address_v4::bytes_type b;
          std::memcpy(b.data(), &reinterpret_cast<sockaddr_in*>(n->ai_addr)->sin_addr, 4);
          out.emplace_back(asio::ip::address_v4(b));
        } else if (n->ai_family == AF_INET6) {
          asio::ip::address_v6::bytes_type b;
          std::memcpy(b.data(), &reinterpret_cast<sockaddr_in6*>(n->ai_addr)->sin6_addr, 16);
          out.emplace_back(asio::ip::address_v6(b));
        }
      }
      std::stable_partition(out.begin(), out.end(), [](const auto& a) { return a.is_v4(); });
      if (out.empty()) {
        self->box.fail(std::make_exception_ptr(LookupError(LookupError::Kind::notFound, "no address")));
      } else {
        self->box.resume(std::move(out));
      }
    } else if (status == ARES_ENOTFOUND || status == ARES_ENODATA || status == ARES_ENONAME) {
      self->box.fail(std::make_exception_ptr(LookupError(LookupError::Kind::notFound, ares_strerror(status))));
    } else {
      self->box.fail(std::make_exception_ptr(LookupError(LookupError::Kind::failed, ares_strerror(status))));
    }
    if (info) ares_freeaddrinfo(info);
  }

  void arm(ares_socket_t s) {
    auto it = watches.find(s);
    if (it == watches.end() || ended) return;
    auto& w = it->second;
    auto self = shared_from_this();
    if (w.read && !w.readArmed) {
      w.readArmed = true;
      w.descriptor->async_wait(asio::posix::stream_descriptor::wait_read, [self, s](boost::system::error_code ec) {
        auto it = self->watches.find(s);
        if (it != self->watches.end()) it->second.readArmed = false;
        if (ec || self->ended) return;
        ares_process_fd(self->channel, s, ARES_SOCKET_BAD);
        self->arm(s);
        self->schedule();
      });
    }
    if (w.write && !w.writeArmed) {
      w.writeArmed = true;
      w.descriptor->async_wait(asio::posix::stream_descriptor::wait_write, [self, s](boost::system::error_code ec) {
        auto it = self->watches.find(s);
        if (it != self->watches.end()) it->second.writeArmed = false;
        if (ec || self->ended) return;
        ares_process_fd(self->channel, ARES_SOCKET_BAD, s);
        self->arm(s);
        self->schedule();
      });
    }
  }

  // c-ares's own retry clock.
  void schedule() {
    if (ended) return;
    timeval tv{};
    if (!ares_timeout(channel, nullptr, &tv)) return;
    timer.expires_after(std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec));
    timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->ended) return;
      ares_process_fd(self->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      self->schedule();
    });
  }

  void start(const ResolverConfig& config, const std::string& host) {
    ares_options options{};
    options.timeout = static_cast<int>(std::max<std::int64_t>(1, config.tryTimeout.count()));
    options.tries = std::max(1, config.tries);
    options.sock_state_cb = &Lookup::socketState;
    options.sock_state_cb_data = this;
    int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB;
    if (int rc = ares_init_options(&channel, &options, mask); rc != ARES_SUCCESS) {
      channel = nullptr;
      box.fail(std::make_exception_ptr(LookupError(LookupError::Kind::failed, ares_strerror(rc))));
      return;
    }
    if (!config.servers.empty()) {
      std::string csv;
      for (const auto& s : config.servers) csv += (csv.empty() ? "" : ",") + s;
      if (int rc = ares_set_servers_ports_csv(channel, csv.c_str()); rc != ARES_SUCCESS) {
        box.fail(std::make_exception_ptr(LookupError(LookupError::Kind::failed, "bad name server list")));
        return;
      }
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, &Lookup::answered, this);
    schedule();
  }

  // Ends the waits and the channel; destroying the channel closes its sockets.
  void end() {
    if (ended) return;
    ended = true;
    timer.cancel();
    for (auto& [s, w] : watches) {
      w.descriptor->cancel();
      w.descriptor->release();
    }
    watches.clear();
    if (channel) {
      // Destroying the channel calls `answered` once more with ARES_EDESTRUCTION; the box ignores it.
      ares_channel c = channel;
      channel = nullptr;
      ares_destroy(c);
    }
    box.fail(std::make_exception_ptr(LookupError(LookupError::Kind::failed, "lookup ended")));
  }
};

std::optional<asio::ip::address> literal(const std::string& host) {
  std::string h = host;
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  boost::system::error_code ec;
  auto a = asio::ip::make_address(h, ec);
  if (ec) return std::nullopt;
  return a;
}

}  // namespace

Resolver::Resolver(ResolverConfig config) : config_(std::move(config)) {}

asio::awaitable<Addresses> Resolver::lookup(std::string host, std::uint16_t port) const {
  const ResolveTable& table = config_.overrides ? *config_.overrides : Deployment::compiled().resolve;
  if (auto over = table.lookup(host, port)) {
    if (auto a = literal(*over)) co_return Addresses{*a};
  }
  if (auto a = literal(host)) co_return Addresses{*a};
  if (host.empty()) throw LookupError(LookupError::Kind::notFound, "empty host name");
  initLibrary();

  auto lookup = std::make_shared<Lookup>(co_await asio::this_coro::executor);
  // This frame holds the lookup only weakly: while c-ares works, its socket and timer handlers hold
  // it. The lookup holds this frame (the box keeps the waiting coroutine), so a strong hold here
  // would be a cycle that nothing breaks when the executor's context goes away first (its pending
  // handlers are dropped, the frame stays parked): the frame, the lookup and the channel leaked.
  // Dropped with the context's handlers, the lookup ends, fails the box, and the frame goes too.
  auto box = lookup->box;
  std::weak_ptr<Lookup> weak = lookup;
  // Copies: the lookup may outlive this frame by a few handlers when it is abandoned.
  auto strand = lookup->strand;
  asio::post(strand, [lookup = std::move(lookup), config = config_, host] { lookup->start(config, host); });
  struct Ender {
    std::weak_ptr<Lookup> l;
    ~Ender() {
      if (auto held = l.lock()) asio::post(held->strand, [held] { held->end(); });
    }
  } ender{weak};
  co_return co_await box.wait();
}

}  // namespace wren::net
