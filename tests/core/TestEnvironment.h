#pragma once
// An Environment for core tests: the test's own clock, randomness from OpenSSL, a fixed network
// path, the resolver over the deployment's table, a pin-refusal memory and a one-thread pool.

#include "core/env/Environment.h"
#include "core/roads/PinRefusals.h"
#include "platform/async/BlockingPool.h"
#include "platform/net/PathMonitor.h"
#include "platform/net/Resolver.h"
#include "platform/random/OpenSslRandom.h"

namespace wren::test {

/// A network path that never changes.
class FixedPathMonitor final : public net::PathMonitor {
 public:
  explicit FixedPathMonitor(net::NetworkPath path = {}) : path_(std::move(path)) {}
  void start(Handler handler) override { handler(path_); }
  void cancel() override {}
  net::NetworkPath current() override { return path_; }

 private:
  net::NetworkPath path_;
};

/// Owns every seam an Environment names except the clock, which the test brings.
class TestEnvironment {
 public:
  explicit TestEnvironment(Clock& clock) : env_{clock, random_, path_, resolver_, pins_, pool_} {}
  const Environment& env() const { return env_; }
  operator const Environment&() const { return env_; }  // NOLINT(google-explicit-constructor)

 private:
  OpenSslRandom random_;
  FixedPathMonitor path_;
  net::Resolver resolver_;
  PinRefusals pins_;
  BlockingPool pool_{1};
  Environment env_;
};

}  // namespace wren::test
