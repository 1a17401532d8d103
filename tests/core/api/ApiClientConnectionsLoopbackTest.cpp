// The client's requests to the API host on loopback, as a sync makes them (some one after another,
// some at once): they share one kept-alive connection, though the client hands out a fresh URL
// session for each; a change of network or of the tunnel starts a new one.

#include "core/api/ApiClient.h"
#include "core/tunnel/TunnelFlag.h"

#include "support/core/LoopbackRoads.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <string>

namespace wren {
namespace apiClientConnectionsLoopbackTest {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using test::LoopbackRoads;

boost::asio::awaitable<RoadReply> get(ApiClient& client, const char* path) {
  return client.perform("GET", path, std::nullopt, false, std::nullopt);
}

TEST(ApiClientConnectionsLoopback, RequestsOfASyncShareOneConnection) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  auto c = roads.client();
  ASSERT_EQ(c->run(get(*c->client, "/v1/status?platform=linux")).status, 200);
  const int first = roads.sim.connections(LoopbackRoads::basePort);
  ASSERT_GE(first, 1);

  EXPECT_EQ(c->run(get(*c->client, "/v1/locations")).status, 200);
  auto both = c->run(get(*c->client, "/v1/status?platform=linux") && get(*c->client, "/v1/locations"));
  EXPECT_EQ(std::get<0>(both).status, 200);
  EXPECT_EQ(std::get<1>(both).status, 200);
  EXPECT_EQ(c->run(get(*c->client, "/v1/locations")).status, 200);
  EXPECT_EQ(roads.sim.connections(LoopbackRoads::basePort), first) << "no request opened a connection of its own";
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, "/v1/locations"), 3);

  // The tunnel coming up: the next request goes over a new connection.
  TunnelFlag flag;
  c->environment.env.tunnelFlag = &flag;
  flag.set(true, c->clock.wallNow());
  EXPECT_EQ(c->run(get(*c->client, "/v1/locations")).status, 200);
  EXPECT_EQ(roads.sim.connections(LoopbackRoads::basePort), first + 1);
}

}  // namespace
}  // namespace apiClientConnectionsLoopbackTest
}  // namespace wren
