// The VPN-service client against a hostile or broken service: a fake service on a Unix socket in the
// test's own directory answers with literal JSON of the wrong shape, or stops reading.
#include "platform/vpn/VpnServiceClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/async/SystemClock.h"
#include "support/IoRun.h"
#include "support/TempDir.h"

namespace wren {
namespace vpnServiceHostileTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Code = VpnError::ClientCode;

// A service that answers each request by its op with a literal body ("{id}" stands for the
// request's id; no entry: no answer). With `readAfterHello` false it stops reading a connection
// once it has answered its hello.
class FakeService {
 public:
  FakeService(std::filesystem::path path, std::map<std::string, std::string> answers, bool readAfterHello = true)
      : path_(std::move(path)), answers_(std::move(answers)), readAfterHello_(readAfterHello) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0)
      throw std::runtime_error("fake service cannot listen");
    thread_ = std::thread([this] { run(); });
  }
  ~FakeService() {
    stop_ = true;
    thread_.join();
    for (auto& c : clients_) ::close(c.fd);
    ::close(listener_);
  }
  const std::filesystem::path& path() const { return path_; }
  /// Connections accepted so far, and those the client has not closed yet.
  int accepted() const { return accepted_; }
  int open() const { return open_; }

 private:
  struct Client {
    int fd;
    std::string in;
    bool reading = true;
  };

  void run() {
    while (!stop_) {
      std::vector<pollfd> polls{{listener_, POLLIN, 0}};
      for (const auto& c : clients_)
        if (c.reading) polls.push_back({c.fd, POLLIN, 0});
      if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
      if (polls[0].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients_.push_back({fd, {}, true});
          ++accepted_;
          ++open_;
        }
      }
      for (std::size_t i = 1; i < polls.size(); ++i) {
        if (!(polls[i].revents & (POLLIN | POLLHUP))) continue;
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
          if (it->fd != polls[i].fd) continue;
          if (!serve(*it)) {
            ::close(it->fd);
            clients_.erase(it);
            --open_;
          }
          break;
        }
      }
    }
  }

  bool serve(Client& c) {
    char buf[65536];
    ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n <= 0) return false;
    c.in.append(buf, static_cast<std::size_t>(n));
    while (c.reading && c.in.size() >= 4) {
      std::uint32_t len = (std::uint32_t(std::uint8_t(c.in[0])) << 24) | (std::uint32_t(std::uint8_t(c.in[1])) << 16) |
                          (std::uint32_t(std::uint8_t(c.in[2])) << 8) | std::uint8_t(c.in[3]);
      if (c.in.size() < 4 + len) break;
      const auto request = nlohmann::json::parse(c.in.substr(4, len));
      c.in.erase(0, 4 + len);
      const std::string op = request.value("op", "");
      if (auto it = answers_.find(op); it != answers_.end()) {
        std::string body = it->second;
        if (auto at = body.find("{id}"); at != std::string::npos)
          body.replace(at, 4, std::to_string(request.value("id", std::uint64_t{0})));
        std::string frame = {char(body.size() >> 24), char(body.size() >> 16), char(body.size() >> 8), char(body.size())};
        frame += body;
        if (::write(c.fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return false;
      }
      if (op == "hello" && !readAfterHello_) c.reading = false;
    }
    return true;
  }

  std::filesystem::path path_;
  std::map<std::string, std::string> answers_;
  bool readAfterHello_;
  int listener_ = -1;
  std::vector<Client> clients_;
  std::atomic<int> accepted_{0}, open_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

const std::string kHello = R"({"id":{id},"ok":true,"result":{"version":1}})";

struct StartOutcome {
  std::optional<VpnError> error;
  std::string other;
  std::chrono::steady_clock::duration took{};
  bool done = false;
};

asio::awaitable<void> startOne(VpnServiceClient& client, std::string plan, StartOutcome& out) {
  const auto started = std::chrono::steady_clock::now();
  VpnStartOptions options;
  options.emplace("plan", std::move(plan));
  try {
    co_await client.start("p", std::move(options));
    out.other = "started";
  } catch (const VpnError& e) {
    out.error = e;
  } catch (const std::exception& e) {
    out.other = e.what();
  }
  out.took = std::chrono::steady_clock::now() - started;
  out.done = true;
}

class VpnServiceHostileTest : public ::testing::Test {
 protected:
  VpnServiceClient::Options options() {
    VpnServiceClient::Options o;
    o.socketPath = dir.path() / "vpn-service.sock";
    o.requestTimeout = 10s;
    o.connectTimeout = 10s;
    return o;
  }
  template <class T>
  T run(asio::awaitable<T> op, std::chrono::milliseconds bound = 15000ms) {
    return test::runFor(io, std::move(op), bound);
  }

  test::TempDir dir;
  asio::io_context io;
  SystemClock clock;
};

// Whatever a reply's shape, a request ends with the client's `protocol` error (a provider message
// with nothing), never with an exception of the JSON library; a refused hello leaves no connection.
TEST_F(VpnServiceHostileTest, RepliesOfTheWrongShapeAreProtocolErrors) {
  enum class Call { load, status, lastError, message };
  struct Case {
    const char* what;
    std::string hello;
    Call call;
    std::string op;
    std::string reply;
  };
  const Case cases[] = {
      {"hello \"ok\" a text", R"({"id":{id},"ok":"true","result":{"version":1}})", Call::load, "", ""},
      {"hello without \"ok\"", R"({"id":{id},"result":{"version":1}})", Call::load, "", ""},
      {"hello version a text", R"({"id":{id},"ok":true,"result":{"version":"1"}})", Call::load, "", ""},
      {"hello version a fraction", R"({"id":{id},"ok":true,"result":{"version":1.5}})", Call::load, "", ""},
      {"hello version another", R"({"id":{id},"ok":true,"result":{"version":2}})", Call::load, "", ""},
      {"hello version absent", R"({"id":{id},"ok":true,"result":{}})", Call::load, "", ""},
      {"hello refused, error malformed", R"({"id":{id},"ok":false,"error":{"domain":1}})", Call::status, "", ""},
      {"\"ok\" a number", kHello, Call::status, "status", R"({"id":{id},"ok":1,"result":{"status":3}})"},
      {"status a text", kHello, Call::status, "status", R"({"id":{id},"ok":true,"result":{"status":"3"}})"},
      {"connectedDate huge", kHello, Call::status, "status",
       R"({"id":{id},"ok":true,"result":{"status":3,"connectedDate":1e300}})"},
      {"connectedDate past 2262", kHello, Call::status, "status",
       R"({"id":{id},"ok":true,"result":{"status":3,"connectedDate":9.3e9}})"},
      {"connectedDate before 1678", kHello, Call::status, "status",
       R"({"id":{id},"ok":true,"result":{"status":3,"connectedDate":-9.3e9}})"},
      {"connectedDate a text", kHello, Call::status, "status",
       R"({"id":{id},"ok":true,"result":{"status":3,"connectedDate":"today"}})"},
      {"interface a number", kHello, Call::status, "status",
       R"({"id":{id},"ok":true,"result":{"status":3,"interface":7}})"},
      {"interface empty", kHello, Call::status, "status", R"({"id":{id},"ok":true,"result":{"status":3,"interface":""}})"},
      {"refusal without error", kHello, Call::status, "status", R"({"id":{id},"ok":false})"},
      {"error code a text", kHello, Call::status, "status",
       R"({"id":{id},"ok":false,"error":{"domain":"d","code":"5","description":"x"}})"},
      {"configurations not a list", kHello, Call::load, "configurations.list",
       R"({"id":{id},"ok":true,"result":{"configurations":"all"}})"},
      {"configuration a number", kHello, Call::load, "configurations.list",
       R"({"id":{id},"ok":true,"result":{"configurations":[1]}})"},
      {"configuration flag a text", kHello, Call::load, "configurations.list",
       R"({"id":{id},"ok":true,"result":{"configurations":[{"providerIdentifier":"p","enabled":"yes"}]}})"},
      {"last error malformed", kHello, Call::lastError, "lastError",
       R"({"id":{id},"ok":true,"result":{"error":{"domain":"d","code":1.5,"description":"x"}}})"},
      {"message \"ok\" a text", kHello, Call::message, "message", R"({"id":{id},"ok":"yes","result":{"reply":"eA=="}})"},
      {"message reply a number", kHello, Call::message, "message", R"({"id":{id},"ok":true,"result":{"reply":5}})"},
      {"message reply not base64", kHello, Call::message, "message", R"({"id":{id},"ok":true,"result":{"reply":"!!"}})"},
      {"message refused, error malformed", kHello, Call::message, "message", R"({"id":{id},"ok":false,"error":[]})"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> answers{{"hello", c.hello}};
    if (!c.op.empty()) answers[c.op] = c.reply;
    const auto socketPath = dir.path() / "vpn-service.sock";
    std::filesystem::remove(socketPath);
    FakeService service(socketPath, answers);
    VpnServiceClient client(io.get_executor(), clock, options());
    const bool helloBad = c.hello != kHello;
    // Three attempts: a refused hello must not leave a connection behind each time.
    for (int attempt = 0; attempt < (helloBad ? 3 : 1); ++attempt) {
      const auto started = std::chrono::steady_clock::now();
      try {
        switch (c.call) {
          case Call::load:
            run(client.loadConfigurations());
            ADD_FAILURE() << c.what << ": no error";
            break;
          case Call::status:
            run(client.connectionInfo("p"));
            ADD_FAILURE() << c.what << ": no error";
            break;
          case Call::lastError:
            run(client.lastDisconnectError("p"));
            ADD_FAILURE() << c.what << ": no error";
            break;
          case Call::message:
            EXPECT_EQ(run(client.sendProviderMessage("p", "phase", 10s), 15000ms), std::nullopt) << c.what;
            break;
        }
      } catch (const VpnError& e) {
        EXPECT_TRUE(e.isClient(Code::protocol)) << c.what << ": " << e.domain() << " " << e.code() << " " << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << c.what << ": escaped as " << e.what();
      }
      // The answer was there: the error comes with it, not at the 10 s deadline.
      EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
    }
    if (helloBad) {
      EXPECT_EQ(service.accepted(), 3) << c.what;
      EXPECT_TRUE(test::runUntil(io, [&] { return service.open() == 0; }, 3000ms))
          << c.what << ": " << service.open() << " connections left open";
    }
  }
}

// A service that stops reading: the client holds a bounded queue, and every request ends with the
// client's protocol error within its deadline; nothing stays queued and the loops end on stop.
TEST_F(VpnServiceHostileTest, ServiceThatStopsReadingBoundsTheQueue) {
  FakeService service(dir.path() / "vpn-service.sock", {{"hello", kHello}}, false);
  auto o = options();
  o.requestTimeout = 2s;
  o.maxQueuedBytes = 300000;
  VpnServiceClient client(io.get_executor(), clock, o);
  // The connection is open (the service answered its hello, nothing since).
  try {
    run(client.connectionInfo("p"));
    ADD_FAILURE() << "an answer from a service that stopped reading";
  } catch (const VpnError& e) {
    EXPECT_TRUE(e.isClient(Code::timedOut)) << e.what();
  }
  // Start requests larger than the socket's buffer (their options carry a plan), all at once: one
  // goes out (the socket takes part of it), one waits in the queue, the others find it full.
  const std::string plan(200000, 'k');
  constexpr int count = 12;
  std::vector<StartOutcome> outcomes(count);
  for (auto& outcome : outcomes) asio::co_spawn(io, startOne(client, plan, outcome), asio::detached);
  ASSERT_TRUE(test::runUntil(io, [&] {
    for (const auto& x : outcomes)
      if (!x.done) return false;
    return true;
  }, 20000ms));
  int atOnce = 0;
  for (int i = 0; i < count; ++i) {
    const auto& x = outcomes[i];
    ASSERT_TRUE(x.error) << i << ": " << x.other;
    // Turned away, or not taken by its deadline: the protocol error; a frame the socket took whole
    // and no answer came for: the time-out.
    EXPECT_TRUE(x.error->isClient(Code::protocol) || x.error->isClient(Code::timedOut))
        << i << ": " << x.error->code() << " " << x.error->what();
    // Its deadline, with room for a loaded machine.
    EXPECT_LT(x.took, o.requestTimeout + 8s) << i;
    atOnce += x.took < 1s && x.error->isClient(Code::protocol);
  }
  // The queue's bound turned most of them away at once, long before their deadline.
  EXPECT_GE(atOnce, count - 2);
  EXPECT_EQ(client.queuedBytes(), 0u);
  EXPECT_EQ(service.accepted(), 1);
  run(client.stop());
}

// Destroying a client with a connection open ends its loops; stop() waits for them.
TEST_F(VpnServiceHostileTest, LoopsEndWithTheClient) {
  FakeService service(dir.path() / "vpn-service.sock",
                      {{"hello", kHello}, {"status", R"({"id":{id},"ok":true,"result":{"status":3,"connectedDate":1781000000.5}})"}});
  {
    VpnServiceClient client(io.get_executor(), clock, options());
    auto info = run(client.connectionInfo("p"));
    EXPECT_TRUE(info.is(VpnStatus::connected));
    EXPECT_EQ(info.connectedDate, std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1781000000500));
    run(client.stop());
    EXPECT_TRUE(test::runUntil(io, [&] { return service.open() == 0; }));
  }
  {
    VpnServiceClient client(io.get_executor(), clock, options());
    run(client.connectionInfo("p"));
  }
  // The destroyed client's loops end on the context and close its connection.
  EXPECT_TRUE(test::runUntil(io, [&] { return service.open() == 0; }));
}

TEST(VpnStatusTest, OneListOfNumbersAndNames) {
  const std::pair<int, const char*> statuses[] = {{0, "invalid"},    {1, "disconnected"}, {2, "connecting"},
                                                  {3, "connected"},  {4, "reasserting"},  {5, "disconnecting"}};
  for (const auto& [number, name] : statuses) {
    const auto status = vpnStatusOf(number);
    ASSERT_TRUE(status) << number;
    EXPECT_EQ(vpnStatusNumber(*status), number);
    EXPECT_EQ(vpnStatusName(*status), name);
  }
  EXPECT_EQ(vpnStatusOf(6), std::nullopt);  // a newer service's
  EXPECT_EQ(vpnStatusOf(-1), std::nullopt);
  static_assert(vpnStatusOf(3) == VpnStatus::connected);
}

}  // namespace
}  // namespace vpnServiceHostileTest
}  // namespace wren
