#pragma once
// A GoogleTest fixture whose cases share peers that are slow to start (nginx, websockify, ...).
#include <gtest/gtest.h>

#include <memory>

namespace wren::test {

/// The suite's `Peers` are made by `Derived::makePeers()` (returning std::unique_ptr<Peers>) before
/// its first case and destroyed after its last. A case fails, rather than crashes, when they could
/// not start.
template <class Derived, class Peers>
class SharedPeersSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peers_ = Derived::makePeers(); }
  static void TearDownTestSuite() { peers_.reset(); }
  void SetUp() override {
    if (!peers_) GTEST_FAIL() << "the suite's peers did not start";
  }
  static Peers& peers() { return *peers_; }

 private:
  inline static std::unique_ptr<Peers> peers_;
};

}  // namespace wren::test
