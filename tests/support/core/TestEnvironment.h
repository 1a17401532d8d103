#pragma once
// An environment for one test: every seam owned here, with test stand-ins where the product's
// would reach outside (seeded randomness, a fixed network path, name servers the test names).

#include "core/env/Environment.h"
#include "core/roads/PinRefusals.h"
#include "platform/async/BlockingPool.h"
#include "platform/net/PathMonitor.h"
#include "platform/net/Resolver.h"

#include "support/SeededRandom.h"

namespace wren::test {

/// A path monitor that reports one path until the test sets another.
class FixedPathMonitor final : public net::PathMonitor {
 public:
  explicit FixedPathMonitor(net::NetworkPath path = {}) : path_(std::move(path)) {}
  void start(Handler handler) override { handler(path_); }
  void cancel() override {}
  net::NetworkPath current() override { return path_; }
  void set(net::NetworkPath path) { path_ = std::move(path); }

 private:
  net::NetworkPath path_;
};

/// Owns the seams; `env` hands them down, and the object converts to it. `clock` (and a randomness
/// the test brings) must outlive it; without one, a seeded randomness of its own is used.
struct TestEnvironment {
  explicit TestEnvironment(Clock& clock, net::ResolverConfig names = {})
      : TestEnvironment(clock, ownRandom, std::move(names)) {}
  TestEnvironment(Clock& clock, Random& random, net::ResolverConfig names = {})
      : clock(clock), random(random), resolver(std::move(names)) {}
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  Clock& clock;
  SeededRandom ownRandom{7};
  Random& random;
  FixedPathMonitor pathMonitor;
  net::Resolver resolver;
  PinRefusals pinRefusals;
  BlockingPool blocking{2};
  Environment env{clock, random, pathMonitor, resolver, pinRefusals, blocking};

  operator const Environment&() const { return env; }  // NOLINT(google-explicit-constructor)
};

}  // namespace wren::test
