/*
 * Checks the range arithmetic that random sources inherit, then two real generators by their
 * output. A scripted source feeds chosen 64-bit words to below and between and counts the draws,
 * so a test sees both the result and how many words were rejected. The seeded generator is held to
 * fixed values and must repeat itself, while the OpenSSL one is held to properties that fail with
 * negligible probability.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>

#include "platform/random/OpenSslRandom.h"
#include "support/SeededRandom.h"

namespace randomTest {
namespace {

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t minI = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxI = std::numeric_limits<std::int64_t>::max();

// Hands out chosen 64-bit words, most significant byte first, and counts what was taken.
class ScriptedRandom final : public wren::Random {
 public:
  explicit ScriptedRandom(std::initializer_list<std::uint64_t> words) : words_(words) {}
  void fill(std::span<std::uint8_t> out) override {
    // Scripted words are consumed whole, so a request must be a multiple of eight bytes.
    ASSERT_EQ(out.size() % 8, 0u);
    for (std::size_t i = 0; i < out.size(); i += 8) {
      ASSERT_FALSE(words_.empty()) << "drew more words than scripted";
      std::uint64_t w = words_.front();
      words_.pop_front();
      ++taken;
      for (int k = 0; k < 8; ++k) out[i + k] = static_cast<std::uint8_t>(w >> (56 - 8 * k));
    }
  }
  int taken = 0;

 private:
  std::deque<std::uint64_t> words_;
};

TEST(Random, BelowRejectsTheUnevenTailInsteadOfFoldingIt) {
  struct Case {
    const char* name;
    std::uint64_t bound;
    std::initializer_list<std::uint64_t> words;
    std::uint64_t expected;
    int taken;
  };
  // An accepted word is reduced modulo the bound: with bound 3 the top word is rejected, then 7
  // mod 3 gives 1 after two words taken.
  const Case cases[] = {
      // 2^64 = 1 (mod 3): only the very last word is in the uneven tail.
      {"bound 3, top word rejected", 3, {max64, 7}, 1, 2},
      {"bound 3, word below the tail kept", 3, {max64 - 1}, 2, 1},
      // Half of all words would land on the low residues if folded.
      {"bound 2^63+1, upper half rejected",
       (1ULL << 63) + 1,
       {(1ULL << 63) + 1, max64, 1ULL << 63},
       1ULL << 63,
       3},
      {"power of two never rejects", 1ULL << 20, {max64}, (1ULL << 20) - 1, 1},
      {"bound 1", 1, {12345}, 0, 1},
      {"largest bound", max64, {max64, max64 - 1}, max64 - 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRandom r(c.words);
    EXPECT_EQ(r.below(c.bound), c.expected);
    EXPECT_EQ(r.taken, c.taken);
  }
}

TEST(Random, BetweenCoversSignedRangesWithoutOverflow) {
  struct Case {
    std::int64_t lo, hi;
    std::uint64_t word;
    std::int64_t expected;
  };
  // The reduced word is an offset from lo: -1..1 holds 3 values, 4 mod 3 is 1, and -1 + 1 is 0.
  // The full range holds 2^64 values, a count that does not fit in 64 bits, so there the word
  // itself is the offset.
  const Case cases[] = {
      {100000, 999999, 0, 100000},
      {100000, 999999, 899999, 999999},
      {-1, 1, 4, 0},
      {-5, -5, 99, -5},
      {minI, maxI, 0, minI},
      {minI, maxI, max64, maxI},
      {minI, minI + 1, 3, minI + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    ScriptedRandom r({c.word});
    EXPECT_EQ(r.between(c.lo, c.hi), c.expected);
  }
}

TEST(Random, EmptyRangesAreRefused) {
  // With no words scripted, a draw before the range check would fail the test.
  ScriptedRandom r({});
  EXPECT_THROW(r.below(0), std::invalid_argument);
  EXPECT_THROW(r.between(2, 1), std::invalid_argument);
}

TEST(SeededRandom, FollowsSplitMix64) {
  wren::test::SeededRandom r(0);
  EXPECT_EQ(r.nextWord(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(r.nextWord(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(r.bytes(3), (wren::Bytes{0x06, 0xc4, 0x5d}));
}

TEST(SeededRandom, SameSeedSameDrawsAndEvenSpread) {
  wren::test::SeededRandom a(42), b(42), c(43);
  EXPECT_EQ(a.bytes(40), b.bytes(40));
  EXPECT_NE(a.bytes(40), c.bytes(40));
  // 6000 draws over six values give about 1000 each, and the fixed seeds make the counts the same
  // on every run.
  std::array<int, 6> counts{};
  for (int i = 0; i < 6000; ++i) ++counts[a.below(6)];
  for (int n : counts) {
    EXPECT_GT(n, 850);
    EXPECT_LT(n, 1150);
  }
}

TEST(OpenSslRandom, DrawsDifferAndCoverSmallRanges) {
  wren::OpenSslRandom r;
  EXPECT_NE(r.bytes(32), r.bytes(32));
  EXPECT_TRUE(r.bytes(0).empty());
  std::array<bool, 4> seen{};
  // The chance that 400 draws miss one given value of the four is 0.75^400, about 10^-50.
  for (int i = 0; i < 400; ++i) seen[r.between(1, 4) - 1] = true;
  for (bool s : seen) EXPECT_TRUE(s);
}

}  // namespace
}  // namespace randomTest
