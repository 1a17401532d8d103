/*
 * Simulates a VPN service on a Unix socket: clients send length-prefixed JSON requests, and the
 * status changes, errors and replies they get come from a script instead of a real tunnel. The
 * script is held in one shared State and changed by text commands, which come from the start
 * options, the control socket or a direct call. Accept loops spawn one coroutine per peer, and
 * timers play out connecting and stopping. State has no lock, so everything must run on the thread
 * that runs the io_context. A client must say hello before any other request or event reaches it.
 */
#include "VpnSim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/store/Keychain.h"
#include "platform/bytes/Bytes.h"
#include "platform/fs/AtomicFile.h"
#include "platform/vpn/VpnConfiguration.h"
#include "platform/vpn/VpnError.h"
#include "platform/vpn/VpnService.h"
#include "platform/vpn/VpnSocket.h"

namespace wren::vpnsim {

namespace asio = boost::asio;
using Local = asio::local::stream_protocol;

namespace {

// Plain ints, because the status travels as a number in the JSON replies and the "status" control
// command may set one directly.
constexpr int kInvalid = vpnStatusNumber(VpnStatus::invalid), kDisconnected = vpnStatusNumber(VpnStatus::disconnected),
              kConnecting = vpnStatusNumber(VpnStatus::connecting), kConnected = vpnStatusNumber(VpnStatus::connected),
              kReasserting = vpnStatusNumber(VpnStatus::reasserting),
              kDisconnecting = vpnStatusNumber(VpnStatus::disconnecting);

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A negative delay counts as zero, so the timer built from it expires at once.
std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s < 0 ? 0 : s));
}

// "\n" in a control argument stands for a line feed (replies of several lines).
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// One connected peer. Frames wait in `writes` and `writing` says that a write loop is draining
// them, so there is one loop per client and frames cannot interleave. Once `open` is false, send()
// discards new messages and the session's read loop ends.
struct Client {
  explicit Client(Local::socket s) : socket(std::move(s)) {}
  Local::socket socket;
  std::deque<std::string> writes;
  bool writing = false;
  bool greeted = false;
  bool open = true;
};

// A provider message under an "ignore" rule, still waiting for its answer. The entry owns the
// timer, so it must stay in the list until the timeout runs out or the tunnel goes down.
struct Held {
  std::shared_ptr<Client> client;
  std::uint64_t id;
  std::shared_ptr<asio::steady_timer> timer;
};

// The run state of one provider, kept apart from its configuration. An entry can exist with no
// configuration saved, and statusOf() then reports invalid whatever `status` holds.
struct Tunnel {
  int status = kDisconnected;
  std::optional<double> connectedDate;
  std::optional<VpnError> lastError;
  std::uint64_t generation = 0;  // one per provider run; timers of an earlier run do nothing
  int walkingLeft = 0;
  std::vector<Held> held;
};

struct Failure {
  double delay = 0;
  int code = 0;
  std::string description;
};

// A scripted answer for one message word. `empty` sends a reply of zero bytes, which the client
// can tell from a result with no reply in it; `ignore` holds the request until its own timeout or
// the tunnel's end.
struct Reply {
  enum Kind { answer, ignore, empty } kind = answer;
  std::string text;
};

}  // namespace

// Shared ownership lets coroutines and timer handlers outlive the Sim object: each holds a
// shared_ptr to the state it works on. The io_context is only referenced, so it must outlive them
// all.
struct Sim::State : std::enable_shared_from_this<State> {
  State(asio::io_context& i, Options o) : io(i), options(std::move(o)), acceptor(i), control(i) {}

  asio::io_context& io;
  Options options;
  Local::acceptor acceptor;
  Local::acceptor control;
  std::vector<VpnConfiguration> configurations;
  std::map<std::string, Tunnel> tunnels;
  std::set<std::shared_ptr<Client>> clients;
  std::optional<Keychain> keychain;
  /// What ended the simulator's serving early (an accept loop that threw); none while it serves.
  std::optional<std::string> failure;

  /// The end of a spawned task: what it threw goes to standard error, not into the void. A client's or
  /// a control session's failure ends that one peer (`after` closes it); an accept loop's failure
  /// ends the simulator, which then cannot take anyone, and `Sim::failure()` says why.
  auto ended(std::string what, std::function<void()> after = {}, bool fatal = false) {
    // The handler holds the shared State, so an `after` callback may use a plain pointer to it. A
    // null exception pointer means the task ended normally, and then neither `after` nor the fatal
    // branch runs.
    return [self = shared_from_this(), what = std::move(what), after = std::move(after), fatal](std::exception_ptr e) {
      if (!e) return;
      std::string why = "unknown exception";
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        why = x.what();
      } catch (...) {
      }
      std::cerr << "wren-vpn-sim: " << what << " failed: " << why << std::endl;
      if (after) after();
      if (fatal) {
        // Set before the stop, so that whoever gets control back from the io_context's run finds
        // the reason in place.
        self->failure = what + ": " + why;
        self->io.stop();
      }
    };
  }
  void drop(const std::shared_ptr<Client>& c) {
    c->open = false;
    // Clearing `writing` matters when the write loop threw and could not do it itself: serve()
    // would otherwise wait out its full count for a loop that is gone.
    c->writing = false;
    boost::system::error_code ignored;
    c->socket.close(ignored);
    clients.erase(c);
  }

  // The script: what the next start, save and messages do.
  double connectDelay = 0.05;
  double stopDelay = 0.05;
  // nextFailure is used up by the next provider start, refuseStart by the next start request, and
  // failDomain and failInfo by the next error that failureError() builds. The delays, refuseSave
  // and the reply rules stay until a command changes them.
  std::optional<Failure> nextFailure;
  std::optional<std::string> failDomain;
  json::Value failInfo = json::Value::object();
  std::optional<std::pair<int, std::string>> refuseStart;
  bool refuseSave = false;
  // Seconds a save waits before it is answered (the user at the system's authentication dialog).
  double saveDelay = 0;
  // How many "walking" messages are answered "1" before the answer becomes "0". With 2, a fresh
  // run answers 1, 1, 0, 0. Each start copies it into the tunnel's own countdown.
  int walkingOnes = 0;
  // The name of the device a tunnel holds while it is up or on its way; none: left out of the status
  // reply, as an older service does.
  std::optional<std::string> device = std::string("wren0");
  std::map<std::string, Reply> replies;
  std::vector<std::string> lastOptionKeys;
  // Counts the starts that were accepted; one refused for a missing configuration or by
  // refuse-start is not counted.
  int starts = 0;
  /// The first line of every provider message received, in order, answered or not.
  std::vector<std::string> messageWords;

  // The service's own install state, as the local deployment's service manager reports it: the
  // builds installed ("service.properties") and install requests ("service.activate"), which the
  // user's authorisation may hold until a control command approves or dismisses them.
  enum class Install { none, waiting, enabled };
  Install install = Install::enabled;
  std::string serviceVersion = "1";
  std::string serviceShortVersion = "1";
  std::string approval = "auto";  // auto | manual | deny
  struct PendingActivation {
    std::weak_ptr<Client> client;
    std::uint64_t id = 0;
    std::string version;
    std::string shortVersion;
  };
  std::optional<PendingActivation> pendingActivation;
  static constexpr const char* installerDomain = "wren.service-installer";

  json::Value serviceBuilds() const {
    json::Value builds = json::Value::array();
    auto build = [](bool enabled, bool waiting, const std::string& v, const std::string& sv) {
      return json::Value{{"enabled", enabled}, {"awaitingApproval", waiting}, {"uninstalling", false},
                         {"version", v}, {"shortVersion", sv}};
    };
    if (install == Install::enabled) builds.push_back(build(true, false, serviceVersion, serviceShortVersion));
    // A waiting request is listed beside the enabled build only if its version differs. With
    // version 1 enabled and 2 waiting there are two entries; with 1 waiting over an enabled 1
    // there is one. If nothing is enabled, the request's version is shown in place of the stored
    // one.
    if (pendingActivation && (install != Install::enabled || pendingActivation->version != serviceVersion)) {
      builds.push_back(build(false, true, pendingActivation->version, pendingActivation->shortVersion));
    } else if (install == Install::waiting) {
      builds.push_back(build(false, true, serviceVersion, serviceShortVersion));
    }
    return builds;
  }

  void storeConfiguration(const std::shared_ptr<Client>& c, std::uint64_t id, const VpnConfiguration& conf) {
    // Looked up before the old entry is erased. Only a provider that was unknown changes status by
    // being saved, from invalid to the tunnel's own, so only then is an event sent. Saving again
    // replaces the entry and moves it to the end of the list.
    bool known = configured(conf.providerIdentifier);
    std::erase_if(configurations, [&](const auto& x) { return x.providerIdentifier == conf.providerIdentifier; });
    configurations.push_back(conf);
    saveStore();
    reply(c, id);
    if (!known) broadcast(conf.providerIdentifier);
  }

  void activateService(const std::shared_ptr<Client>& c, std::uint64_t id, const json::Value& req) {
    std::string version = req.value("version", "");
    std::string shortVersion = req.value("shortVersion", "");
    if (approval == "deny") return fail(c, id, VpnError(installerDomain, 13, "not authorised"));
    // Under "auto" the request completes at once. Under "manual" it stays unanswered, and the
    // client gets a needsApproval event naming the request's id, until service-approve or
    // service-dismiss settles it.
    if (approval == "auto") {
      install = Install::enabled;
      serviceVersion = version;
      serviceShortVersion = shortVersion;
      return reply(c, id, {{"result", "completed"}});
    }
    // One request waits at a time: a newer one fails the older with code 12. The client is held
    // weakly, so a waiting request does not keep a departed client alive.
    if (pendingActivation) {
      if (auto old = pendingActivation->client.lock()) {
        fail(old, pendingActivation->id, VpnError(installerDomain, 12, "superseded"));
      }
    }
    pendingActivation = PendingActivation{c, id, version, shortVersion};
    // An enabled build stays enabled while its replacement waits, so only a service that was not
    // installed moves to waiting.
    if (install == Install::none) install = Install::waiting;
    send(c, {{"event", "service.needsApproval"}, {"request", id}});
  }

  // --- configurations

  void loadStore() {
    // Without a store file the configurations live in memory only. A file that yields no text
    // leaves the list empty, as on a first run.
    if (options.storeFile.empty()) return;
    auto text = fs::readFile(options.storeFile);
    if (!text) return;
    json::parse(*text, [&](const json::Value& v) {
      for (const auto& c : v) configurations.push_back(VpnConfiguration::read(c));
    });
  }

  void saveStore() {
    if (options.storeFile.empty()) return;
    json::Value list = json::Value::array();
    for (const auto& c : configurations) list.push_back(c.toJson());
    fs::writeFileAtomically(options.storeFile, json::dump(list));
  }

  // --- the install state

  static const char* installName(Install i) {
    return i == Install::none ? "none" : i == Install::waiting ? "waiting" : "enabled";
  }

  std::string installText() const {
    // Holds the stored version, not that of a waiting request: a pending activation lives in
    // memory only and is gone after a restart, though the state "waiting" is kept.
    return json::dump(json::Value{{"state", installName(install)}, {"version", serviceVersion},
                                  {"shortVersion", serviceShortVersion}});
  }

  /// The text last read or written, so only a change is written.
  std::string keptInstall;

  void loadInstall() {
    if (options.installFile.empty()) return;
    auto text = fs::readFile(options.installFile);
    if (!text) return;
    json::parse(*text, [&](const json::Value& v) {
      std::string state = v.value("state", "");
      if (state == "none") install = Install::none;
      else if (state == "waiting") install = Install::waiting;
      else if (state == "enabled") install = Install::enabled;
      else throw std::runtime_error(options.installFile.string() + ": unknown install state \"" + state + "\"");
      serviceVersion = v.value("version", serviceVersion);
      serviceShortVersion = v.value("shortVersion", serviceShortVersion);
    });
    // Rendered from the fields just read instead of copied from the file, so different spacing or
    // key order does not count as a change. If there was no file, this stays empty and the first
    // saveInstall() writes one.
    keptInstall = installText();
  }

  void saveInstall() {
    if (options.installFile.empty()) return;
    auto text = installText();
    if (text == keptInstall) return;
    fs::writeFileAtomically(options.installFile, text);
    keptInstall = text;
  }

  bool configured(const std::string& provider) const {
    for (const auto& c : configurations) {
      if (c.providerIdentifier == provider) return true;
    }
    return false;
  }

  int statusOf(const std::string& provider) {
    // The configuration is checked first, so that asking about an unknown provider adds no entry
    // to `tunnels`.
    if (!configured(provider)) return kInvalid;
    return tunnels[provider].status;
  }

  // --- sending

  static asio::awaitable<void> writeLoop(std::shared_ptr<Client> c) {
    while (c->open && !c->writes.empty()) {
      // The frame moves into the coroutine before the write: asio's buffer only points at the
      // bytes, and send() may change the queue while the write is under way.
      std::string frame = std::move(c->writes.front());
      c->writes.pop_front();
      auto [ec, n] = co_await asio::async_write(c->socket, asio::buffer(frame), asio::as_tuple(asio::use_awaitable));
      if (ec) c->open = false;
    }
    // No await lies between finding the queue empty and clearing the flag, so a message cannot be
    // queued in between and be left without a loop to send it.
    c->writing = false;
  }

  void send(const std::shared_ptr<Client>& c, const json::Value& message) {
    if (!c->open) return;
    c->writes.push_back(VpnSocket::frame(message));
    // The running loop looks at the queue again after each frame and picks this one up, which
    // keeps messages in the order they were sent.
    if (c->writing) return;
    c->writing = true;
    asio::co_spawn(io, writeLoop(c), ended("a client's writes", [this, c] { drop(c); }));
  }

  void reply(const std::shared_ptr<Client>& c, std::uint64_t id, json::Value result = json::Value::object()) {
    send(c, {{"id", id}, {"ok", true}, {"result", std::move(result)}});
  }

  void fail(const std::shared_ptr<Client>& c, std::uint64_t id, const VpnError& e) {
    send(c, {{"id", id}, {"ok", false}, {"error", e.toJson()}});
  }

  // The event names only the provider. A client has to ask for "status" to learn the new value, so
  // the state must be updated before this is called.
  void broadcast(const std::string& provider) {
    for (const auto& c : clients) {
      if (c->greeted) send(c, {{"event", "status"}, {"provider", provider}});
    }
  }

  void setStatus(const std::string& provider, int status) {
    auto& t = tunnels[provider];
    t.status = status;
    // The connection date survives reasserting, as that is the same connection, and is cleared in
    // every other state but connected.
    if (status != kConnected && status != kReasserting) t.connectedDate.reset();
    // Messages held for a tunnel that went down can no longer be answered by it, so they are
    // released here, ahead of the status event.
    if (status == kDisconnected || status == kInvalid) releaseHeld(t);
    broadcast(provider);
  }

  void releaseHeld(Tunnel& t) {
    // The list is emptied before any reply goes out. Cancelling makes the waiting handler return
    // without answering, and the reply here, with no data in it, takes its place.
    auto held = std::move(t.held);
    t.held.clear();
    for (auto& h : held) {
      h.timer->cancel();
      reply(h.client, h.id);
    }
  }

  // --- the scripted provider

  VpnError failureError(const std::string& provider, int code, const std::string& description) {
    // Builds the error from the scripted domain and user info, then resets both so that they mark
    // one failure only. Without a scripted domain the provider's identifier is the domain.
    VpnError e(failDomain.value_or(provider), code, description, failInfo);
    failDomain.reset();
    failInfo = json::Value::object();
    return e;
  }

  void startProvider(const std::string& provider) {
    auto& t = tunnels[provider];
    // Every start, stop, removal and death raises the generation, and a timer acts only if it
    // still matches. A start makes it 1 and arms a timer; a stop before it fires makes it 2, so
    // the connect timer finds 2 instead of 1 and does nothing.
    std::uint64_t gen = ++t.generation;
    t.lastError.reset();
    t.walkingLeft = walkingOnes;
    setStatus(provider, kConnecting);
    auto failure = std::exchange(nextFailure, std::nullopt);
    auto timer = std::make_shared<asio::steady_timer>(io, seconds(failure ? failure->delay : connectDelay));
    // The handler captures the timer to keep it alive, since destroying an asio timer cancels its
    // wait.
    timer->async_wait([self = shared_from_this(), provider, gen, failure, timer](boost::system::error_code ec) {
      auto& t = self->tunnels[provider];
      // The "status" command changes the status without raising the generation. The check on
      // kConnecting leaves such a forced status alone when the timer fires later.
      if (ec || t.generation != gen || t.status != kConnecting) return;
      if (failure) {
        t.lastError = self->failureError(provider, failure->code, failure->description);
        self->setStatus(provider, kDisconnected);
      } else {
        // The date is set before the broadcast, so a client that reacts to the event by asking for
        // the status finds it there.
        t.connectedDate = unixNow();
        t.status = kConnected;
        self->broadcast(provider);
      }
    });
  }

  void stopProvider(const std::string& provider) {
    auto& t = tunnels[provider];
    // A tunnel that is already down or on its way down is left as it is, so a repeated stop
    // neither restarts the delay nor sends another event.
    if (t.status != kConnecting && t.status != kConnected && t.status != kReasserting) return;
    std::uint64_t gen = ++t.generation;
    setStatus(provider, kDisconnecting);
    auto timer = std::make_shared<asio::steady_timer>(io, seconds(stopDelay));
    timer->async_wait([self = shared_from_this(), provider, gen, timer](boost::system::error_code ec) {
      auto& t = self->tunnels[provider];
      // A start made while the tunnel is still disconnecting raises the generation, and this timer
      // then leaves the new run in place. A stop that does finish clears lastError, so a requested
      // stop is not reported as a failure.
      if (ec || t.generation != gen) return;
      t.lastError.reset();
      self->setStatus(provider, kDisconnected);
    });
  }

  std::optional<std::string> defaultReply(Tunnel& t, const std::string& word) {
    if (word == "switch") return "ok";
    if (word == "walking") {
      if (t.walkingLeft > 0) {
        --t.walkingLeft;
        return "1";
      }
      return "0";
    }
    if (word == "phase") return "Connecting";
    if (word == "runtime") return "rx_bytes=1024\ntx_bytes=2048";
    if (word == "lasthop") {
      std::ostringstream s;
      // A stream prints six digits by default, which would turn 790123456 into 7.90123e+08;
      // seventeen are enough to carry a double through text unchanged.
      s.precision(17);
      s << R"({"hop":{"host":"127.0.0.1","port":51820,"isRelay":false},"network":"net","at":)"
        << unixNow() - 978307200.0 << R"(,"serverId":"sim-1"})";
      return s.str();
    }
    if (word == "probe") return R"({"ms":12})";
    if (word == "pause" || word == "paused") return "0";
    if (word == "skip" || word == "resume") return "ok";
    // A word with no rule and no default gets a successful result without a reply field.
    return std::nullopt;
  }

  void message(const std::shared_ptr<Client>& c, std::uint64_t id, const json::Value& req) {
    std::string provider = req.value("provider", "");
    auto data = base64::decode(req.value("data", ""));
    if (!data) return reply(c, id);
    std::string text = asString(*data);
    // Only the first line selects the rule; what follows it is not looked at. The word is recorded
    // before the status check, so messages sent to a tunnel that is down are listed too.
    std::string word = text.substr(0, text.find('\n'));
    messageWords.push_back(word);
    int status = statusOf(provider);
    if (status == kInvalid || status == kDisconnected) return reply(c, id);
    auto& t = tunnels[provider];
    auto rule = replies.find(word);
    if (rule != replies.end() && rule->second.kind == Reply::ignore) {
      auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(req.value("timeoutMs", 0)));
      // The timer is stored in the held entry because its handler does not capture it. When the
      // client's timeout passes, the handler removes the entry and sends a result without a reply.
      t.held.push_back({c, id, timer});
      timer->async_wait([self = shared_from_this(), provider, c, id](boost::system::error_code ec) {
        if (ec) return;
        auto& held = self->tunnels[provider].held;
        std::erase_if(held, [&](const Held& h) { return h.client == c && h.id == id; });
        self->reply(c, id);
      });
      return;
    }
    std::optional<std::string> answer;
    if (rule != replies.end()) {
      answer = rule->second.kind == Reply::empty ? std::string() : rule->second.text;
      // The countdown goes before a scripted text. After "walking 2" and "reply walking 5" on a
      // running tunnel, the answers are 1, 1 and then 5.
      if (word == "walking" && t.walkingLeft > 0) {
        --t.walkingLeft;
        answer = "1";
      }
    } else {
      answer = defaultReply(t, word);
    }
    if (!answer) return reply(c, id);
    reply(c, id, {{"reply", base64::encode(asBytes(*answer))}});
  }

  // --- requests

  void handle(const std::shared_ptr<Client>& c, const json::Value& req) {
    handleRequest(c, req);
    // An activation can change the install state, so it is saved after each request; saveInstall()
    // writes nothing if the text is the same.
    saveInstall();
  }

  void handleRequest(const std::shared_ptr<Client>& c, const json::Value& req) {
    auto idIt = req.find("id");
    // Without an unsigned id no reply could be matched to the request, so the session ends without
    // one.
    if (idIt == req.end() || !idIt->is_number_unsigned()) {
      c->open = false;
      return;
    }
    auto id = idIt->get<std::uint64_t>();
    std::string op = req.value("op", "");
    if (!c->greeted) {
      if (op != "hello" || req.value("version", 0) != VpnSocket::protocolVersion) {
        fail(c, id, VpnError::client(VpnError::ClientCode::protocol, "hello with version 1 first"));
        c->open = false;
        return;
      }
      // From here on the client also receives status events, which broadcast() keeps from peers
      // that have not said hello.
      c->greeted = true;
      return reply(c, id, {{"version", VpnSocket::protocolVersion}});
    }
    std::string provider = req.value("provider", "");
    try {
      if (op == "service.properties") return reply(c, id, {{"builds", serviceBuilds()}});
      if (op == "service.activate") return activateService(c, id, req);
      if (op == "configurations.list") {
        json::Value list = json::Value::array();
        for (const auto& conf : configurations) list.push_back(conf.toJson());
        return reply(c, id, {{"configurations", list}});
      }
      if (op == "configurations.save") {
        if (refuseSave) {
          return fail(c, id, VpnError(VpnError::configurationDomain, VpnError::configurationRefused, "permission"));
        }
        auto conf = VpnConfiguration::read(req.at("configuration"));
        // The configuration is read before the wait, so a malformed one is refused at once. Until
        // the timer fires the old configuration stays in force and other requests are served as
        // usual.
        if (saveDelay > 0) {
          auto timer = std::make_shared<asio::steady_timer>(io, seconds(saveDelay));
          timer->async_wait([self = shared_from_this(), c, id, conf, timer](boost::system::error_code ec) {
            if (!ec) self->storeConfiguration(c, id, conf);
          });
          return;
        }
        return storeConfiguration(c, id, conf);
      }
      if (op == "configurations.remove") {
        if (configured(provider)) {
          // Raising the generation silences any running timer. The configuration is erased before
          // setStatus() sends its event, so a client that asks in response is told invalid, while
          // the tunnel itself rests at disconnected, ready for a later save.
          ++tunnels[provider].generation;
          std::erase_if(configurations, [&](const auto& x) { return x.providerIdentifier == provider; });
          saveStore();
          setStatus(provider, kDisconnected);
        }
        return reply(c, id);
      }
      if (op == "status") {
        json::Value r = {{"status", statusOf(provider)}};
        auto& t = tunnels[provider];
        if (t.connectedDate && statusOf(provider) != kInvalid) r["connectedDate"] = *t.connectedDate;
        const int now = statusOf(provider);
        if (device && (now == kConnecting || now == kConnected || now == kReasserting || now == kDisconnecting))
          r["interface"] = *device;
        return reply(c, id, r);
      }
      if (op == "start") {
        if (!configured(provider)) {
          return fail(c, id, VpnError(VpnError::configurationDomain, 1, "The VPN configuration is missing."));
        }
        // Taken after the configuration check, so a start for an unknown provider does not use up
        // the scripted refusal.
        if (auto refused = std::exchange(refuseStart, std::nullopt)) {
          return fail(c, id, VpnError(VpnError::configurationDomain, refused->first, refused->second));
        }
        ++starts;
        lastOptionKeys.clear();
        auto options = req.value("options", json::Value::object());
        for (const auto& [key, value] : options.items()) lastOptionKeys.push_back(key);
        // The reply is queued ahead of the start, so the client sees its request accepted before
        // the event for connecting. The stop request keeps the same order.
        reply(c, id);
        return startProvider(provider);
      }
      if (op == "stop") {
        reply(c, id);
        return stopProvider(provider);
      }
      if (op == "lastError") {
        auto& t = tunnels[provider];
        json::Value r = json::Value::object();
        if (t.lastError) r["error"] = t.lastError->toJson();
        return reply(c, id, r);
      }
      if (op == "message") return message(c, id, req);
      fail(c, id, VpnError::client(VpnError::ClientCode::protocol, "unknown request"));
    } catch (const std::exception&) {
      fail(c, id, VpnError::client(VpnError::ClientCode::protocol, "malformed request"));
    }
  }

  static asio::awaitable<void> serve(std::shared_ptr<State> self, std::shared_ptr<Client> c) {
    std::array<std::uint8_t, 4> header{};
    std::string body;
    while (c->open) {
      auto [ec, n] = co_await asio::async_read(c->socket, asio::buffer(header), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      // The four header bytes give the length of the JSON body. After a refused length or an
      // unreadable body the start of the next frame is not to be relied on, so the session ends.
      auto len = VpnSocket::bodyLength(header);
      if (!len) break;
      body.resize(*len);
      std::tie(ec, n) = co_await asio::async_read(c->socket, asio::buffer(body), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto req = VpnSocket::parseBody(body);
      if (!req) break;
      self->handle(c, *req);
    }
    // Let queued replies (a refusal) go out before the socket closes.
    for (int i = 0; i < 100 && c->writing; ++i) {
      // Each round waits a millisecond, so a peer that does not read its replies holds up the
      // close for about a tenth of a second, not for good.
      asio::steady_timer t(self->io, std::chrono::milliseconds(1));
      co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    c->open = false;
    boost::system::error_code ignored;
    c->socket.close(ignored);
    self->clients.erase(c);
  }

  static asio::awaitable<void> acceptLoop(std::shared_ptr<State> self) {
    for (;;) {
      auto [ec, socket] = co_await self->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) {
        // An aborted accept or a closed acceptor means the simulator is shutting down. Other
        // errors concern a single connection, and the loop goes on to the next.
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) co_return;
        continue;
      }
      auto peer = self->options.pretendPeerUid
                      ? std::optional<VpnSocket::PeerCredentials>(VpnSocket::PeerCredentials{0, *self->options.pretendPeerUid, 0})
                      : VpnSocket::readPeerCredentials(socket.native_handle());
      if (!VpnSocket::serviceAccepts(peer, ::geteuid())) continue;  // the socket closes as it goes
      auto c = std::make_shared<Client>(std::move(socket));
      self->clients.insert(c);
      asio::co_spawn(self->io, serve(self, c), self->ended("a client's session", [s = self.get(), c] { s->drop(c); }));
    }
  }

  static asio::awaitable<void> controlSession(std::shared_ptr<State> self, Local::socket s) {
    std::string buffer;
    for (;;) {
      auto [ec, n] = co_await asio::async_read_until(s, asio::dynamic_buffer(buffer, 1 << 16), '\n',
                                                     asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      // n counts the line feed, which is left out of the command. The buffer may already hold
      // further lines, so only these n bytes are removed. A line that does not fit in 65536 bytes
      // ends the session.
      std::string line = buffer.substr(0, n - 1);
      buffer.erase(0, n);
      // Stopping is done here, not in applyCommand(), so that the answer is written first. "exit"
      // as a start command or through Sim::command() only answers ok.
      bool exit = line == "exit";
      std::string answer = self->command(line) + "\n";
      co_await asio::async_write(s, asio::buffer(answer), asio::as_tuple(asio::use_awaitable));
      if (exit) {
        self->io.stop();
        co_return;
      }
    }
  }

  static asio::awaitable<void> controlLoop(std::shared_ptr<State> self) {
    for (;;) {
      auto [ec, socket] = co_await self->control.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) {
        if (ec == asio::error::operation_aborted || !self->control.is_open()) co_return;
        continue;
      }
      // The peer's real credentials count here even if pretendPeerUid is set, so a simulator that
      // turns its clients away can still be controlled.
      if (!VpnSocket::serviceAccepts(VpnSocket::readPeerCredentials(socket.native_handle()), ::geteuid())) continue;
      asio::co_spawn(self->io, controlSession(self, std::move(socket)), self->ended("a control session"));
    }
  }

  // --- control commands

  std::string command(const std::string& line) {
    auto answer = applyCommand(line);
    saveInstall();
    return answer;
  }

  std::string applyCommand(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    auto rest = [&] {
      // The remainder of the line after one separating space. In "fail-after 0.2 7 no route" the
      // delay is 0.2, the code 7 and the description "no route", with its inner space kept.
      std::string r;
      std::getline(in, r);
      if (!r.empty() && r[0] == ' ') r.erase(0, 1);
      return unescape(r);
    };
    auto provider = [&] {
      std::string p;
      in >> p;
      return p;
    };
    if (verb == "ping") return "ok";
    if (verb == "connect-after") {
      in >> connectDelay;
      return "ok";
    }
    if (verb == "stop-delay") {
      in >> stopDelay;
      return "ok";
    }
    if (verb == "fail-after") {
      Failure f;
      in >> f.delay >> f.code;
      f.description = rest();
      nextFailure = f;
      return "ok";
    }
    if (verb == "fail-domain") {
      failDomain = rest();
      return "ok";
    }
    if (verb == "fail-info") {
      auto text = rest();
      try {
        json::parse(text, [&](const json::Value& v) { failInfo = v.is_object() ? v : json::Value::object(); });
      } catch (const json::Error&) {
        return "error user info is not JSON";
      }
      return "ok";
    }
    if (verb == "refuse-start") {
      int code = 0;
      in >> code;
      refuseStart = std::make_pair(code, rest());
      return "ok";
    }
    if (verb == "service-state") {
      std::string v;
      in >> v;
      if (v == "none") install = Install::none;
      else if (v == "waiting") install = Install::waiting;
      else if (v == "enabled") install = Install::enabled;
      else return "error service-state none|waiting|enabled";
      return "ok";
    }
    if (verb == "service-version") {
      in >> serviceVersion;
      serviceShortVersion = rest();
      return "ok";
    }
    if (verb == "service-approval") {
      in >> approval;
      if (approval != "auto" && approval != "manual" && approval != "deny") return "error service-approval auto|manual|deny";
      return "ok";
    }
    if (verb == "service-approve" || verb == "service-dismiss") {
      if (!pendingActivation) return "error no install request waits";
      // Moved out and cleared before the answer, so the request is settled once. Approval installs
      // the build even if the client that asked has left; only the reply is then skipped.
      auto pending = std::move(*pendingActivation);
      pendingActivation.reset();
      auto client = pending.client.lock();
      if (verb == "service-approve") {
        install = Install::enabled;
        serviceVersion = pending.version;
        serviceShortVersion = pending.shortVersion;
        if (client) reply(client, pending.id, {{"result", "completed"}});
      } else {
        // Dismissing an update leaves the enabled build as it is; only a first installation falls
        // back to none.
        if (install == Install::waiting) install = Install::none;
        if (client) fail(client, pending.id, VpnError(installerDomain, 11, "the authorisation was dismissed"));
      }
      return "ok";
    }
    if (verb == "save-after") {
      in >> saveDelay;
      return "ok";
    }
    if (verb == "refuse-save") {
      std::string v;
      in >> v;
      refuseSave = v == "on";
      return "ok";
    }
    if (verb == "device") {
      std::string name;
      in >> name;
      if (name.empty()) return "error no device name";
      device = name == "none" ? std::nullopt : std::optional<std::string>(name);
      return "ok";
    }
    if (verb == "walking") {
      in >> walkingOnes;
      // Running tunnels get the new count as well, so the command takes effect without another
      // start.
      for (auto& [p, t] : tunnels) t.walkingLeft = walkingOnes;
      return "ok";
    }
    if (verb == "reply" || verb == "ignore" || verb == "empty" || verb == "default") {
      std::string word;
      in >> word;
      if (verb == "default") {
        replies.erase(word);
      } else {
        replies[word] = Reply{verb == "reply" ? Reply::answer : verb == "ignore" ? Reply::ignore : Reply::empty, rest()};
      }
      return "ok";
    }
    if (verb == "status") {
      auto p = provider();
      int s = 0;
      in >> s;
      // The date is filled in before the event goes out. It is kept if the tunnel already has one,
      // so forcing connected twice does not restart the connection time.
      if (s == kConnected && !tunnels[p].connectedDate) tunnels[p].connectedDate = unixNow();
      setStatus(p, s);
      return "ok";
    }
    if (verb == "die") {
      auto p = provider();
      int code = 0;
      in >> code;
      auto description = rest();
      auto& t = tunnels[p];
      // Silences a pending connect or stop timer, which could otherwise change the status again
      // after the death. Code 0 stands for an end without an error, and any other code is kept for
      // lastError.
      ++t.generation;
      if (code != 0) {
        t.lastError = failureError(p, code, description);
      } else {
        t.lastError.reset();
      }
      setStatus(p, kDisconnected);
      return "ok";
    }
    if (verb == "record") {
      std::string item;
      in >> item;
      auto key = Keychain::Key::fromRawValue(item);
      if (!keychain || !key) return "error no such keychain item";
      auto text = rest();
      // Without text the item is set to no value instead of to an empty string.
      return keychain->set(text.empty() ? std::nullopt : std::optional<std::string>(text), *key) ? "ok"
                                                                                                 : "error write failed";
    }
    if (verb == "options") {
      std::string keys;
      for (const auto& k : lastOptionKeys) keys += (keys.empty() ? "" : ",") + k;
      return "keys " + keys;
    }
    if (verb == "messages") {
      std::string words;
      for (const auto& w : messageWords) words += (words.empty() ? "" : ",") + w;
      return "words " + words;
    }
    if (verb == "clients") return std::to_string(clients.size());
    if (verb == "starts") return std::to_string(starts);
    if (verb == "drop-clients") {
      // The clients are closed but not erased: each session's pending read fails, and serve() then
      // removes its own entry. Erasing here would upset the loop over the set.
      for (const auto& c : clients) {
        c->open = false;
        boost::system::error_code ignored;
        c->socket.close(ignored);
      }
      return "ok";
    }
    if (verb == "exit") return "ok";
    return "error unknown command";
  }

  void bind(Local::acceptor& a, const std::filesystem::path& path) {
    VpnSocket::preparePrivateDirectory(path.parent_path());
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path is refused like any other file
    // that is not a socket. A socket left by an earlier run is removed, because bind fails on a
    // path that exists.
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) throw std::runtime_error(path.string() + " exists and is not a socket");
      ::unlink(path.c_str());
    }
    // Created 0600 from the start: no moment in which another user could connect.
    mode_t old = ::umask(0177);
    // The umask belongs to the whole process, so it is put back on failure as well as on success.
    try {
      a.open();
      a.bind(Local::endpoint(path.string()));
      a.listen();
    } catch (...) {
      ::umask(old);
      throw;
    }
    ::umask(old);
  }
};

Sim::Sim(asio::io_context& io, Options options) : state_(std::make_shared<State>(io, std::move(options))) {}

// Closing the acceptors makes both accept loops return the next time the io_context runs. Sessions
// and timers already under way keep the shared State until they end.
Sim::~Sim() {
  boost::system::error_code ignored;
  state_->acceptor.close(ignored);
  state_->control.close(ignored);
}

// The order matters: the saved state is loaded first so that commands can override it, the
// keychain is opened before the commands because "record" writes to it, and the sockets are bound
// last so that the first client meets the finished script. A command answered with an error stops
// the start by throwing.
void Sim::start() {
  auto& s = *state_;
  s.loadStore();
  s.loadInstall();
  if (!s.options.keychainDir.empty()) {
    Keychain::Options k;
    k.service = s.options.keychainService;
    k.directory = s.options.keychainDir;
    k.backend = Keychain::Backend::file;
    s.keychain.emplace(Keychain::open(std::move(k)));
  }
  for (const auto& c : s.options.commands) {
    auto answer = s.command(c);
    if (answer.rfind("error", 0) == 0) throw std::runtime_error("command \"" + c + "\": " + answer);
  }
  s.bind(s.acceptor, s.options.socketPath);
  // Fatal, since without its accept loop the simulator could take no more clients.
  asio::co_spawn(s.io, State::acceptLoop(state_), s.ended("the service socket", {}, true));
  if (!s.options.controlPath.empty()) {
    s.bind(s.control, s.options.controlPath);
    asio::co_spawn(s.io, State::controlLoop(state_), s.ended("the control socket", {}, true));
  }
}

std::string Sim::command(const std::string& line) { return state_->command(line); }

std::optional<std::string> Sim::failure() const { return state_->failure; }

}  // namespace wren::vpnsim
