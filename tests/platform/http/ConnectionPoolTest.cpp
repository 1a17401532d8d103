// Kept-alive connections of the URL session, against the service simulator, which counts the
// connections it accepts on each port.
#include "platform/http/UrlSession.h"

#include "support/ServiceSimulator.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace wren {
namespace connectionPoolTest {
namespace {

using namespace std::chrono_literals;
using Mode = test::ServiceSimulator::Mode;
using Code = http::UrlError::Code;
using Outcome = std::variant<http::Response, http::UrlError>;

http::SessionConfig configFor(const test::ServiceSimulator& sim, std::shared_ptr<http::ConnectionPool> pool,
                              std::chrono::milliseconds idle = 5000ms) {
  http::SessionConfig c;
  c.requestTimeout = idle;
  // Long enough that no task here opens a connection of its own for want of waiting.
  c.connectionWait = 20s;
  c.resolve = sim.resolveMap();
  c.connections = std::move(pool);
  return c;
}

// Runs the GETs of `targets` at once on `io`, each on its session, to their ends.
std::vector<std::optional<Outcome>> fetchAll(boost::asio::io_context& io,
                                             const std::vector<std::shared_ptr<http::UrlSession>>& sessions,
                                             const std::vector<std::string>& targets) {
  std::vector<std::optional<Outcome>> out(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    http::Request r;
    r.url = targets[i];
    boost::asio::co_spawn(io, sessions[i % sessions.size()]->data(std::move(r)),
                          [&out, i](std::exception_ptr e, http::Response response) {
                            if (!e) {
                              out[i] = std::move(response);
                              return;
                            }
                            try {
                              std::rethrow_exception(e);
                            } catch (const http::UrlError& u) {
                              out[i] = u;
                            }
                          });
  }
  auto limit = std::chrono::steady_clock::now() + 20s;
  auto done = [&] {
    for (const auto& o : out)
      if (!o) return false;
    return true;
  };
  while (!done() && std::chrono::steady_clock::now() < limit) {
    io.restart();
    io.run_one_for(50ms);
  }
  return out;
}

int answered(const std::vector<std::optional<Outcome>>& outcomes) {
  int n = 0;
  for (const auto& o : outcomes)
    if (o && std::holds_alternative<http::Response>(*o) && std::get<http::Response>(*o).status == 200) ++n;
  return n;
}

const std::string locations = test::ServiceSimulator::url("/v1/locations");

// Requests one after another, and several at once, over sessions that share one pool (as a
// client's sessions do when it replaces them) go over one connection to the host.
TEST(ConnectionPool, RequestsToOneHostShareOneConnection) {
  test::ServiceSimulator sim({.ports = {443}});
  boost::asio::io_context io;
  auto pool = std::make_shared<http::ConnectionPool>(30s);
  std::vector<std::shared_ptr<http::UrlSession>> sessions;
  for (int i = 0; i < 3; ++i) sessions.push_back(std::make_shared<http::UrlSession>(configFor(sim, pool)));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(answered(fetchAll(io, sessions, {locations})), 1) << i;
  EXPECT_EQ(answered(fetchAll(io, sessions, {locations, locations, locations, locations, locations})), 5);
  EXPECT_EQ(sim.connections(443), 1);
  EXPECT_EQ(pool->opened(), 1u);
  EXPECT_EQ(pool->idleCount(), 1u);
  EXPECT_EQ(sim.hits(443, "/v1/locations"), 9);
}

// A task waits for the host's connection while another uses it; one that has waited its session's
// connection wait opens a connection of its own.
TEST(ConnectionPool, ATaskWaitsForTheConnectionInUseUntilItsConnectionWait) {
  test::ServiceSimulator sim({.ports = {443}});
  sim.behave(443, Mode::slow, 400ms);
  struct Case {
    const char* what;
    std::chrono::milliseconds wait;
    int connections;
  } cases[] = {
      {"the wait is shorter than the connection wait", 20s, 1},
      {"the wait passes the connection wait", 50ms, 2},
  };
  for (const auto& c : cases) {
    boost::asio::io_context io;
    auto pool = std::make_shared<http::ConnectionPool>(30s);
    auto config = configFor(sim, pool);
    config.connectionWait = c.wait;
    std::vector<std::shared_ptr<http::UrlSession>> session{std::make_shared<http::UrlSession>(config)};
    const int before = sim.connections(443);
    EXPECT_EQ(answered(fetchAll(io, session, {locations, locations})), 2) << c.what;
    EXPECT_EQ(sim.connections(443) - before, c.connections) << c.what;
    EXPECT_EQ(pool->opened(), static_cast<std::uint64_t>(c.connections)) << c.what;
  }
}

// What ends a kept connection: closing the idle ones, a change of network, its idle period; and a
// session without a pool never keeps one.
TEST(ConnectionPool, ClosedOnRequestOnANewNetworkAndAfterItsIdlePeriod) {
  test::ServiceSimulator sim({.ports = {443}});
  boost::asio::io_context io;
  auto pool = std::make_shared<http::ConnectionPool>(200ms);
  std::vector<std::shared_ptr<http::UrlSession>> session{std::make_shared<http::UrlSession>(configFor(sim, pool))};
  pool->onNetwork("wifi");
  ASSERT_EQ(answered(fetchAll(io, session, {locations, locations})), 2);
  EXPECT_EQ(sim.connections(443), 1);
  pool->closeIdle();
  EXPECT_EQ(pool->idleCount(), 0u);
  ASSERT_EQ(answered(fetchAll(io, session, {locations})), 1);
  EXPECT_EQ(sim.connections(443), 2);
  pool->onNetwork("wifi");  // the same network keeps it
  ASSERT_EQ(answered(fetchAll(io, session, {locations})), 1);
  EXPECT_EQ(sim.connections(443), 2);
  pool->onNetwork("wifi|tunnel");
  ASSERT_EQ(answered(fetchAll(io, session, {locations})), 1);
  EXPECT_EQ(sim.connections(443), 3);
  // Unused for its idle period, it is closed by the client.
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (pool->idleCount() > 0 && std::chrono::steady_clock::now() < limit) {
    io.restart();
    io.run_one_for(50ms);
  }
  EXPECT_EQ(pool->idleCount(), 0u);
  ASSERT_EQ(answered(fetchAll(io, session, {locations})), 1);
  EXPECT_EQ(sim.connections(443), 4);

  std::vector<std::shared_ptr<http::UrlSession>> plain{std::make_shared<http::UrlSession>(configFor(sim, nullptr))};
  ASSERT_EQ(answered(fetchAll(io, plain, {locations, locations})), 2);
  EXPECT_EQ(sim.connections(443), 6);
}

// A host that cannot be reached is tried once: the tasks that waited for its connection end with
// the failure of the one that tried, each with its own outcome.
TEST(ConnectionPool, AFailedConnectEndsTheTasksWaitingForIt) {
  test::ServiceSimulator sim({.ports = {443, 2053}});
  boost::asio::io_context io;
  auto pool = std::make_shared<http::ConnectionPool>(30s);
  std::vector<std::shared_ptr<http::UrlSession>> session{
      std::make_shared<http::UrlSession>(configFor(sim, pool, 300ms))};
  const std::string silent = test::ServiceSimulator::url("/v1/locations", 2053);
  sim.behave(2053, Mode::silent);
  auto out = fetchAll(io, session, {silent, silent, silent, locations});
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(out[i] && std::holds_alternative<http::UrlError>(*out[i])) << i;
    EXPECT_EQ(std::get<http::UrlError>(*out[i]).code(), Code::timedOut) << i;
  }
  EXPECT_EQ(sim.connections(2053), 1);
  // Another host is not held up by it.
  ASSERT_TRUE(out[3] && std::holds_alternative<http::Response>(*out[3]));
  // Once the host answers, the next task connects afresh.
  sim.behave(2053, Mode::answer);
  EXPECT_EQ(answered(fetchAll(io, session, {silent})), 1);
}

}  // namespace
}  // namespace connectionPoolTest
}  // namespace wren
