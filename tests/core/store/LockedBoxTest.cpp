#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/store/LockedBox.h"

namespace wren {
namespace lockedBoxTest {
namespace {

TEST(LockedBox, ConcurrentWritersAndReadersSeeWholeChanges) {
  // Each change appends a character and bumps the count together; a reader that ever sees them
  // disagree has seen half a change.
  struct State {
    std::string text;
    std::size_t count = 0;
  };
  LockedBox<State> box;
  constexpr int kThreads = 4, kChanges = 500;
  std::vector<std::thread> threads;
  bool torn = false;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&box, t] {
      for (int i = 0; i < kChanges; ++i) {
        box.write([t](State& s) {
          s.text.push_back(static_cast<char>('a' + t));
          ++s.count;
        });
      }
    });
  }
  std::thread reader([&] {
    for (int i = 0; i < kChanges; ++i) {
      if (!box.read([](const State& s) { return s.text.size() == s.count; })) torn = true;
    }
  });
  for (auto& th : threads) th.join();
  reader.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(box.read([](const State& s) { return s.count; }), std::size_t{kThreads * kChanges});
}

}  // namespace
}  // namespace lockedBoxTest
}  // namespace wren
