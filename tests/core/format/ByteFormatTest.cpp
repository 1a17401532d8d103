/*
 * Table tests pin the exact text of three formatters. formatBytes scales an integer by 1024 and
 * stops at GB, formatBytesShort shows nothing below one MB, and formatRate takes a double per
 * second and goes up to TB/s. The cases sit on the edges between units and roundings.
 */
#include "core/format/ByteFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wren {
namespace byteFormatTest {
namespace {

TEST(FormatBytes, WorkedResults) {
  // 64-bit, so that 5 * G does not overflow.
  constexpr std::int64_t G = 1LL << 30;
  // An exact multiple prints without a fraction: 1024 gives "1 KB", but 1075 / 1024 = 1.05 gives
  // "1.0 KB". The unit is chosen before rounding, so 1048575 stays "1024 KB".
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},        {1024, "1 KB"},        {1075, "1.0 KB"},
      {1536, "1.5 KB"},     {10239, "10.0 KB"},      {10240, "10 KB"},      {153600, "150 KB"},
      {1048575, "1024 KB"}, {1048576, "1 MB"},       {1572864, "1.5 MB"},   {5 * G, "5 GB"},
      {-5, "-5 B"},         {(1LL << 40) * 3 / 2, "1536 GB"},
      // Whole-looking values print with ties to even: 100.5 KB -> 100 KB, 101.5 KB -> 102 KB.
      {102912, "100 KB"},   {103936, "102 KB"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 B"},
  };
  for (auto [n, text] : cases) EXPECT_EQ(formatBytes(n), text) << n;
}

TEST(FormatBytesShort, NothingBelowOneMebibyte) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 MB"},       {-1, "0 MB"},        {1023, "0 MB"},
      {1048575, "0 MB"}, {1048576, "1 MB"},   {1572864, "1.5 MB"},
      {std::numeric_limits<std::int64_t>::min(), "0 MB"},
  };
  for (auto [n, text] : cases) EXPECT_EQ(formatBytesShort(n), text) << n;
}

TEST(FormatRate, WorkedResults) {
  // Here rounding does move the form: 10188.8 / 1024 = 9.95 loses its decimal, and 1000 KB/s
  // already becomes "1.0 MB/s".
  const std::pair<double, const char*> cases[] = {
      {0, "0 KB/s"},
      {1023, "0 KB/s"},
      {1024, "1.0 KB/s"},
      {1536, "1.5 KB/s"},
      {10188.8, "10 KB/s"},
      {512000, "500 KB/s"},
      {999 * 1024.0, "999 KB/s"},
      {1024000, "1.0 MB/s"},
      {1258291.2, "1.2 MB/s"},
      {26214400, "25 MB/s"},
      {std::ldexp(1.0, 41), "2.0 TB/s"},
      {std::ldexp(1.0, 60), "1048576 TB/s"},
      {std::numeric_limits<double>::quiet_NaN(), "0 KB/s"},
      {std::numeric_limits<double>::infinity(), "0 KB/s"},
      {-100, "0 KB/s"},
      {-0.0, "0 KB/s"},
      // Terabytes per second have no upper bound: the whole number is printed at any size.
      {1e76, "9094947017729282807159820512474376202189524890733656106275438592 TB/s"},
  };
  for (auto [r, text] : cases) EXPECT_EQ(formatRate(r), text) << r;
}

TEST(FormatRate, LargestFiniteRateIsPrintedInFull) {
  std::string text = formatRate(std::numeric_limits<double>::max());
  // The largest double, about 1.798e308, divided by 2^40 is about 1.634e296, which has 297 digits.
  ASSERT_EQ(text.size(), 297u + std::string(" TB/s").size()) << text;
  EXPECT_EQ(text.substr(0, 4), "1634") << text;
  EXPECT_EQ(text.substr(297), " TB/s");
}

}  // namespace
}  // namespace byteFormatTest
}  // namespace wren
