/*
 * Runs a coroutine client for a VPN service against a simulated service on a Unix socket, which
 * text commands tell to delay, refuse, stay silent or die. The fixture owns the io_context, and
 * the client makes progress only while run or runUntil drives it, so events and dropped
 * connections are noticed inside those calls. The usual path is to save a configuration, start it,
 * poll its status and then send messages or stop. Rules on peers, directories and frame lengths
 * are checked directly on VpnSocket, without a connection.
 */
#include "platform/vpn/VpnServiceClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>

#include "platform/async/SystemClock.h"
#include "platform/bytes/Bytes.h"
#include "support/IoRun.h"
#include "support/TempDir.h"
#include "support/VpnSimPeer.h"
#include "support/RealTime.h"

namespace wren {
namespace vpnServiceClientTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Code = VpnError::ClientCode;

// The same string is the key of the configuration, the text of its status events and the domain of
// errors from a failed tunnel.
const std::string kProvider = "test.wren.local.tunnel";

VpnConfiguration configuration() {
  VpnConfiguration c;
  c.providerIdentifier = kProvider;
  c.serverAddress = "Sim 1";
  c.localizedDescription = "Wren VPN";
  c.enabled = true;
  c.includeAllNetworks = true;
  return c;
}

class VpnServiceClientTest : public ::testing::Test {
 protected:
  // Connecting and one request may take 2 s each, 4 s together, which stays below the 5 s default
  // of run. The client's own timeout therefore shows up before the test's bound does.
  VpnServiceClient::Options options(const test::VpnSimPeer& sim) {
    VpnServiceClient::Options o;
    o.socketPath = sim.socketPath();
    o.requestTimeout = 2s;
    o.connectTimeout = 2s;
    return o;
  }

  template <class T>
  T run(asio::awaitable<T> op, std::chrono::milliseconds bound = 5000ms) {
    return test::runFor(io, std::move(op), bound);
  }
  // The predicate may itself call run, as the status polls do, so one check can be a whole request
  // to the service.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 3000ms) {
    return test::runUntil(io, done, bound);
  }

  // Returns the code of the client error that f must raise. The domain is checked because a
  // service error could carry the same number. If nothing is thrown, the failure is recorded and
  // the returned code is only a filler; exceptions of other types pass through.
  static VpnError::ClientCode clientCode(const std::function<void()>& f) {
    try {
      f();
    } catch (const VpnError& e) {
      EXPECT_EQ(e.domain(), VpnError::clientDomain) << e.what();
      return static_cast<Code>(e.code());
    }
    ADD_FAILURE() << "no VpnError";
    return Code::protocol;
  }

  // As fixture members, the context and the clock outlive the clients, which are locals of the
  // test bodies.
  asio::io_context io;
  SystemClock clock;
};

// The status names the tunnel's device while the tunnel has one; a service that does not say (an
// older one) still reads as before.
TEST_F(VpnServiceClientTest, StatusNamesTheTunnelsDeviceWhereTheServiceSaysIt) {
  struct Case {
    const char* name;
    const char* device;  // the simulator's command, none: its default
    std::optional<std::string> up;
  };
  const Case cases[] = {
      {"the default device", nullptr, "wren0"},
      {"a device of another name", "device wg-wren", "wg-wren"},
      {"an older service", "device none", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The delay of 0.02 s means start returns before the tunnel is up, which is why the status is
    // polled afterwards instead of read once.
    test::VpnSimPeer sim({.commands = {"connect-after 0.02"}});
    if (c.device) {
      ASSERT_EQ(sim.command(c.device), "ok");
    }
    VpnServiceClient client(io.get_executor(), clock, options(sim));
    run(client.saveConfiguration(configuration()));
    const auto down = run(client.connectionInfo(kProvider));
    EXPECT_EQ(down.status, static_cast<int>(VpnStatus::disconnected));
    EXPECT_EQ(down.interface, std::nullopt) << "no device while the tunnel is down";
    run(client.start(kProvider, {{"source", "app"}}));
    ASSERT_TRUE(runUntil([&] { return run(client.connectionInfo(kProvider)).status == 3; }));
    const auto info = run(client.connectionInfo(kProvider));
    EXPECT_EQ(info.interface, c.up);
    EXPECT_TRUE(info.connectedDate);
    run(client.stop(kProvider));
    ASSERT_TRUE(runUntil([&] { return run(client.connectionInfo(kProvider)).status == 1; }));
    // The name must vanish again with the tunnel; a client or service that remembered the last
    // device would fail here.
    EXPECT_EQ(run(client.connectionInfo(kProvider)).interface, std::nullopt);
  }
}

TEST_F(VpnServiceClientTest, ConfigurationsStatusStartEventsAndStop) {
  test::VpnSimPeer sim({.commands = {"connect-after 0.02"}});
  VpnServiceClient client(io.get_executor(), clock, options(sim));
  std::vector<std::string> events;
  client.setStatusListener([&](const std::string& p) { events.push_back(p); });

  // A provider without a saved configuration reads as invalid; the request itself does not throw.
  EXPECT_EQ(run(client.connectionInfo(kProvider)).status, static_cast<int>(VpnStatus::invalid));
  run(client.saveConfiguration(configuration()));
  auto list = run(client.loadConfigurations());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], configuration());
  EXPECT_EQ(run(client.connectionInfo(kProvider)).status, static_cast<int>(VpnStatus::disconnected));

  // Provider messages get no answer while the tunnel is down.
  EXPECT_EQ(run(client.sendProviderMessage(kProvider, "phase", 1s)), std::nullopt);

  // One second of slack allows for a date in whole seconds: for a connection at 10.7 stamped as
  // 10, the bound is about 9.7 and the check below still holds.
  auto before = std::chrono::system_clock::now() - 1s;
  run(client.start(kProvider, {{"source", "app"}, {"plan", "{\"privateKey\":\"secret\"}"}}));
  // The simulator lists only the names of the options, in sorted order, so plan comes first
  // although source was given first.
  EXPECT_EQ(sim.command("options"), "keys plan,source");
  // Events for the new configuration, connecting and connected.
  ASSERT_TRUE(runUntil([&] { return events.size() >= 3; }));
  auto info = run(client.connectionInfo(kProvider));
  EXPECT_EQ(info.status, static_cast<int>(VpnStatus::connected));
  ASSERT_TRUE(info.connectedDate);
  EXPECT_GE(*info.connectedDate, before);

  EXPECT_EQ(run(client.sendProviderMessage(kProvider, "phase", 1s)), "Connecting");
  // The answer holds a line break, which must come through unchanged and not end the message.
  EXPECT_EQ(run(client.sendProviderMessage(kProvider, "runtime", 1s)), "rx_bytes=1024\ntx_bytes=2048");
  sim.command("reply switch not now");
  // The prepared reply is set for "switch" while the message goes on after a line break, so the
  // simulator matches on the first line only.
  EXPECT_EQ(run(client.sendProviderMessage(kProvider, "switch\n{}", 1s)), "not now");

  run(client.stop(kProvider));
  ASSERT_TRUE(runUntil([&] { return run(client.connectionInfo(kProvider)).status == 1; }));
  // A stop that was asked for leaves no error behind, unlike the tunnel that fails by itself in
  // the next test.
  EXPECT_EQ(run(client.lastDisconnectError(kProvider)), std::nullopt);
  EXPECT_FALSE(events.empty());
  EXPECT_EQ(events.front(), kProvider);

  run(client.removeConfiguration(kProvider));
  EXPECT_TRUE(run(client.loadConfigurations()).empty());
}

TEST_F(VpnServiceClientTest, FailedStartLeavesItsErrorWithUserInfo) {
  // The value of wren_outcome is a string that itself contains JSON. It must arrive as that
  // string, with one level of escaping removed and the inner text not parsed.
  test::VpnSimPeer sim({.commands = {R"(fail-info {"wren_outcome":"{\"kind\":\"failed_other\"}"})",
                                     "fail-after 0.01 3 The server could not be reached."}});
  VpnServiceClient client(io.get_executor(), clock, options(sim));
  run(client.saveConfiguration(configuration()));
  // The start request succeeds, because the failure comes 0.01 s later. It can be learned only
  // from the last disconnect error, which is therefore polled.
  run(client.start(kProvider, {{"source", "app"}}));
  ASSERT_TRUE(runUntil([&] { return run(client.lastDisconnectError(kProvider)).has_value(); }));
  auto error = run(client.lastDisconnectError(kProvider));
  EXPECT_EQ(error->domain(), kProvider);
  EXPECT_EQ(error->code(), 3);
  EXPECT_EQ(error->description(), "The server could not be reached.");
  EXPECT_EQ(error->userInfo().at("wren_outcome"), "{\"kind\":\"failed_other\"}");
  EXPECT_EQ(run(client.connectionInfo(kProvider)).status, static_cast<int>(VpnStatus::disconnected));
}

TEST_F(VpnServiceClientTest, RefusedSaveAndStartCarryTheServiceError) {
  test::VpnSimPeer sim({.commands = {"refuse-save on"}});
  VpnServiceClient client(io.get_executor(), clock, options(sim));
  // Caught by hand because the description matters here as well, and clientCode returns only the
  // code.
  try {
    run(client.saveConfiguration(configuration()));
    FAIL() << "the save was not refused";
  } catch (const VpnError& e) {
    EXPECT_EQ(e.code(), VpnError::configurationRefused);
    EXPECT_EQ(e.description(), "permission");
  }
  sim.command("refuse-save off");
  // The same client saves successfully once the refusal is lifted, so a refused request does not
  // spoil its connection.
  run(client.saveConfiguration(configuration()));
  sim.command("refuse-start 7 The provider could not start.");
  try {
    run(client.start(kProvider, {}));
    FAIL() << "the start was not refused";
  } catch (const VpnError& e) {
    EXPECT_EQ(e.code(), 7);
    EXPECT_EQ(e.description(), "The provider could not start.");
  }
}

// The service answers a save only once the user has answered the system's authentication dialog: a
// save outlasts the ordinary request deadline, and is bounded by its own.
TEST_F(VpnServiceClientTest, SaveWaitsForTheAuthenticationDialogNotTheRequestDeadline) {
  test::VpnSimPeer sim({.commands = {"save-after 0.6"}});
  auto o = options(sim);
  // The save takes 600 ms against a request deadline of 200 ms, so it would time out if the
  // ordinary deadline applied to it.
  o.requestTimeout = 200ms;
  VpnServiceClient client(io.get_executor(), clock, o);
  run(client.saveConfiguration(configuration()));
  auto saved = run(client.loadConfigurations());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].providerIdentifier, kProvider);
  // A service that never answers still ends the save at its own bound.
  sim.command("save-after 30");
  o.saveTimeout = 300ms;
  // A second client is built with the new bound of 300 ms. It ends far before the service's 30 s
  // and before the 5 s of run, so the timeout can only be the client's.
  VpnServiceClient bounded(io.get_executor(), clock, o);
  EXPECT_EQ(clientCode([&] { run(bounded.saveConfiguration(configuration())); }), Code::timedOut);
}

TEST_F(VpnServiceClientTest, SocketAndDirectoryArePrivate) {
  test::VpnSimPeer sim;
  struct stat dir {}, sock {};
  ASSERT_EQ(::stat(sim.socketPath().parent_path().c_str(), &dir), 0);
  ASSERT_EQ(::stat(sim.socketPath().c_str(), &sock), 0);
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
  EXPECT_EQ(sock.st_mode & 0777, 0600u);
  EXPECT_TRUE(S_ISSOCK(sock.st_mode));
}

TEST_F(VpnServiceClientTest, PreparedDirectoryIsTightenedAndALinkIsRefused) {
  test::TempDir tmp;
  auto open = tmp.path() / "open";
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0755);
  VpnSocket::preparePrivateDirectory(open);
  struct stat st {};
  ASSERT_EQ(::stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  auto link = tmp.path() / "link";
  std::filesystem::create_directory_symlink(open, link);
  // The link leads to a directory that was just tightened to 0700, so its mode cannot be the
  // reason for the exception; being a link is enough.
  EXPECT_THROW(VpnSocket::preparePrivateDirectory(link), std::runtime_error);
}

TEST(VpnSocketTest, PeerChecksOfBothEnds) {
  // A fixed user id is passed in, so the table gives the same answers whoever runs the tests, root
  // included.
  const uid_t self = 1000;
  struct Case {
    std::optional<uid_t> peer;
    bool client;
    bool service;
  };
  const Case cases[] = {
      {self, true, true},        // the same user
      {0, true, false},          // root: a system-wide service, but never a client
      {self + 1, false, false},  // another user
      {std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    std::optional<VpnSocket::PeerCredentials> peer;
    // Only the middle field, the user id, varies between the rows. A row without an id passes no
    // credentials at all, and both ends must refuse that.
    if (c.peer) peer = VpnSocket::PeerCredentials{42, *c.peer, 0};
    EXPECT_EQ(VpnSocket::clientAccepts(peer, self), c.client) << (c.peer ? *c.peer : -1);
    EXPECT_EQ(VpnSocket::serviceAccepts(peer, self), c.service) << (c.peer ? *c.peer : -1);
  }
}

TEST_F(VpnServiceClientTest, ServiceOfAnotherUserIsRefused) {
  test::VpnSimPeer sim;
  auto o = options(sim);
  // Replaces what the client learns about the other end of the socket. The user id after the
  // current one is neither this user nor root, so the client has to refuse before it gets a list.
  o.peerCredentials = [](int) { return VpnSocket::PeerCredentials{1, ::geteuid() + 1, 0}; };
  VpnServiceClient client(io.get_executor(), clock, o);
  EXPECT_EQ(clientCode([&] { run(client.loadConfigurations()); }), Code::peerRefused);

  // Root may run the service.
  o.peerCredentials = [](int) { return VpnSocket::PeerCredentials{1, 0, 0}; };
  VpnServiceClient rootService(io.get_executor(), clock, o);
  EXPECT_NO_THROW(run(rootService.loadConfigurations()));
}

TEST_F(VpnServiceClientTest, ClientOfAnotherUserIsRefusedByTheService) {
  test::VpnSimPeer sim({.pretendPeerUid = ::geteuid() + 1});
  VpnServiceClient client(io.get_executor(), clock, options(sim));
  auto started = std::chrono::steady_clock::now();
  auto code = clientCode([&] { run(client.loadConfigurations()); });
  // Which code appears depends on when the client notices the closed socket, while still
  // connecting or with its request under way, so both are accepted.
  EXPECT_TRUE(code == Code::connectionLost || code == Code::unreachable) << static_cast<int>(code);
  // The limit lies below the 2 s request timeout, so a client that merely waited for its deadline
  // would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);  // closed at once, not timed out
}

TEST_F(VpnServiceClientTest, NoServiceIsUnreachable) {
  test::TempDir tmp;
  VpnServiceClient::Options o;
  o.socketPath = tmp.path() / "none.sock";
  VpnServiceClient client(io.get_executor(), clock, o);
  // The directory exists but holds no socket, so the attempt to connect fails and is reported as
  // unreachable, not as a timeout.
  EXPECT_EQ(clientCode([&] { run(client.loadConfigurations()); }), Code::unreachable);
}

TEST_F(VpnServiceClientTest, UnansweredMessageEndsAtItsDeadline) {
  test::VpnSimPeer sim({.commands = {"connect-after 0", "ignore walking"}});
  VpnServiceClient client(io.get_executor(), clock, options(sim));
  run(client.saveConfiguration(configuration()));
  run(client.start(kProvider, {}));
  ASSERT_TRUE(runUntil([&] { return run(client.connectionInfo(kProvider)).status == 3; }));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(client.sendProviderMessage(kProvider, "walking", 150ms)), std::nullopt);
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound leaves 10 ms for timer and clock granularity below the 150 ms deadline. It
  // catches a client that gives up early.
  EXPECT_GE(took, 140ms);
  EXPECT_LT(took, 150ms + test::loadSlack);
  // The connection is still good afterwards.
  EXPECT_EQ(run(client.sendProviderMessage(kProvider, "phase", 1s)), "Connecting");
}

TEST_F(VpnServiceClientTest, PendingRequestsFailAtOnceWhenTheServiceDiesAndTheNextRequestReconnects) {
  // Held by pointer so that the simulated service can be killed and destroyed before the client
  // goes out of scope.
  auto sim = std::make_unique<test::VpnSimPeer>(test::VpnSimPeer::Options{.commands = {"connect-after 0", "ignore walking"}});
  VpnServiceClient client(io.get_executor(), clock, options(*sim));
  int drops = 0;
  // An empty provider name reports a lost connection, while status changes carry the provider's
  // name. Adding the comparison counts only the losses.
  client.setStatusListener([&](const std::string& p) { drops += p.empty(); });
  run(client.saveConfiguration(configuration()));
  run(client.start(kProvider, {}));
  ASSERT_TRUE(runUntil([&] { return run(client.connectionInfo(kProvider)).status == 3; }));

  // A message the provider holds, then the service dies: the wait ends at once, not at its deadline.
  std::optional<std::optional<std::string>> reply;
  // Spawned instead of run so that the request stays open while the test goes on. The outer
  // optional is filled when the wait ends, and the inner one is empty if no answer came.
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    reply = co_await client.sendProviderMessage(kProvider, "walking", 20s);
  }, asio::detached);
  // Drives the context for 100 ms, which gives the message time to leave, and makes sure it is
  // still unanswered before the service is killed.
  ASSERT_FALSE(runUntil([&] { return reply.has_value(); }, 100ms));
  auto killed = std::chrono::steady_clock::now();
  sim->kill();
  // At once, not at the 20 s deadline.
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }, test::loadSlack));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, test::loadSlack);
  EXPECT_EQ(*reply, std::nullopt);
  // Losing one connection is reported once, even with a request still waiting on it.
  EXPECT_EQ(drops, 1);

  // With the service gone, requests fail as unreachable; a new service is found on the next request.
  EXPECT_EQ(clientCode([&] { run(client.loadConfigurations()); }), Code::unreachable);
  sim.reset();
}

TEST_F(VpnServiceClientTest, DroppedConnectionIsReopenedOnTheNextRequest) {
  test::VpnSimPeer sim;
  VpnServiceClient client(io.get_executor(), clock, options(sim));
  int drops = 0;
  client.setStatusListener([&](const std::string& p) { drops += p.empty(); });
  run(client.saveConfiguration(configuration()));
  EXPECT_EQ(sim.command("clients"), "1");
  EXPECT_EQ(sim.command("drop-clients"), "ok");
  // The client must notice the loss before the next request; otherwise that request could go out
  // on the dead connection and fail.
  ASSERT_TRUE(runUntil([&] { return drops == 1; }));
  // The simulator keeps its configurations when it drops clients, so the saved one is found again
  // over the new connection.
  EXPECT_EQ(run(client.loadConfigurations()).size(), 1u);
  // The count is 1 again, so the new connection took the old one's place and was not added to it.
  EXPECT_EQ(sim.command("clients"), "1");
}

TEST(VpnSocketTest, FramesAreCappedAndMustBeObjects) {
  // Builds the length prefix as four bytes, highest first: 258 becomes 0, 0, 1, 2.
  auto header = [](std::uint32_t n) {
    return std::array<std::uint8_t, 4>{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                                       std::uint8_t(n)};
  };
  // A length of zero is refused because an empty body cannot be a JSON object. The upper limit is
  // inclusive: the maximum passes and one more byte does not.
  EXPECT_EQ(VpnSocket::bodyLength(header(0)), std::nullopt);
  EXPECT_EQ(VpnSocket::bodyLength(header(1)), 1u);
  EXPECT_EQ(VpnSocket::bodyLength(header(VpnSocket::maxMessageBytes)), VpnSocket::maxMessageBytes);
  EXPECT_EQ(VpnSocket::bodyLength(header(VpnSocket::maxMessageBytes + 1)), std::nullopt);
  EXPECT_EQ(VpnSocket::bodyLength(header(0xffffffff)), std::nullopt);

  // The text alone fills the maximum, so the key, quotes and braces around it, 11 more bytes, push
  // the body over the limit.
  json::Value big = {{"data", std::string(VpnSocket::maxMessageBytes, 'a')}};
  EXPECT_THROW(VpnSocket::frame(big), std::length_error);
  auto f = VpnSocket::frame({{"op", "hello"}});
  // The first four bytes are the length prefix, so the JSON starts at offset 4. This body has 14
  // bytes, which makes the frame 18.
  EXPECT_EQ(f.substr(4), R"({"op":"hello"})");
  EXPECT_EQ(VpnSocket::bodyLength(header(static_cast<std::uint32_t>(f.size() - 4))), f.size() - 4);

  EXPECT_TRUE(VpnSocket::parseBody(R"({"id":1})"));
  // An array is valid JSON but has no named fields, so it is refused just like the broken text
  // below.
  EXPECT_FALSE(VpnSocket::parseBody("[1]"));
  EXPECT_FALSE(VpnSocket::parseBody("{"));
}

}  // namespace
}  // namespace vpnServiceClientTest
}  // namespace wren
