#pragma once
// An environment for core tests: the clock and randomness the test picks, a fixed network path (one
// wired interface), a resolver over the deployment's table, an empty pin-refusal memory and a
// blocking pool of its own.
//
//   boost::asio::io_context ctx;
//   wren::VirtualClock clock{ctx};
//   wren::test::SeededRandom random{7};
//   wren::test::TestEnvironment seams{clock, random};
//   thing.run(seams.env);
//
// A test that does not care about the randomness gives only the clock (OpenSSL's randomness is then
// used); the object converts to the `Environment` it holds.

#include "core/env/Environment.h"
#include "core/roads/PinRefusals.h"
#include "platform/async/BlockingPool.h"
#include "platform/net/PathMonitor.h"
#include "platform/net/Resolver.h"
#include "platform/random/OpenSslRandom.h"

namespace wren::test {

/// A path monitor whose path never changes.
class FixedPathMonitor final : public net::PathMonitor {
 public:
  explicit FixedPathMonitor(net::NetworkPath path = {{{"eth0", 2, net::NetworkPath::InterfaceType::wiredEthernet}}})
      : path_(std::move(path)) {}
  void start(Handler handler) override { handler(path_); }
  void cancel() override {}
  net::NetworkPath current() override { return path_; }

 private:
  net::NetworkPath path_;
};

struct TestEnvironment {
  TestEnvironment(Clock& clock, Random& random) : env{clock, random, monitor, resolver, refusals, pool} {}
  explicit TestEnvironment(Clock& clock) : TestEnvironment(clock, ownRandom) {}
  /// With name servers (and an override table) of the test's own.
  TestEnvironment(Clock& clock, net::ResolverConfig names)
      : resolver(std::move(names)), env{clock, ownRandom, monitor, resolver, refusals, pool} {}
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  FixedPathMonitor monitor;
  net::Resolver resolver;
  PinRefusals refusals;
  BlockingPool pool{1};
  OpenSslRandom ownRandom;
  /// Declared last: it refers to the members above.
  Environment env;

  operator const Environment&() const { return env; }  // NOLINT(google-explicit-constructor)
};

}  // namespace wren::test
