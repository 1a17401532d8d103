#include "core/text/Trim.h"

#include <gtest/gtest.h>

#include "core/text/Decimal.h"
#include "core/text/Unicode.h"

namespace wren::text {
namespace trimTest {
namespace {

struct TrimCase {
  const char* input;
  const char* spacesTabs;
  const char* blanks;
  const char* whitespace;  // unicode::trim, the widest rule, for contrast
};

// One row per character class at the edges: the three rules must disagree exactly where their
// formats say they do.
const TrimCase trimCases[] = {
    {"  a b\t", "a b", "a b", "a b"},
    {"\xC2\xA0host\xE2\x80\x83", "\xC2\xA0host\xE2\x80\x83", "host", "host"},   // NBSP, EM SPACE
    {"\xE3\x80\x80x\xE2\x80\xAF", "\xE3\x80\x80x\xE2\x80\xAF", "x", "x"},       // IDEOGRAPHIC, NNBSP
    {"\nx\r\n", "\nx\r\n", "\nx\r\n", "x"},
    {"\xE2\x80\xA8x\xC2\x85", "\xE2\x80\xA8x\xC2\x85", "\xE2\x80\xA8x\xC2\x85", "x"},  // LS, NEL
    {" \n x \n ", "\n x \n", "\n x \n", "x"},
    {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // ZERO WIDTH SPACE is no space
    {"   ", "", "", ""},
    {"", "", "", ""},
    {"\xC3\xA9 ", "\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},  // a multi-byte letter before a space stays whole
    {" \xFF ", "\xFF", "\xFF", "\xFF"},                  // malformed bytes are never trimmed
    {"\xC2\xA0", "\xC2\xA0", "", ""},
};

TEST(TrimTest, EachRuleStripsItsOwnSet) {
  for (const auto& c : trimCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trimSpacesTabs(c.input), c.spacesTabs);
    EXPECT_EQ(trimBlanks(c.input), c.blanks);
    EXPECT_EQ(unicode::trim(c.input), c.whitespace);
  }
}

TEST(DecimalTest, WholeTextSignedIntegers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"443", 443},   {"+443", 443}, {"-7", -7},  {"007", 7}, {"", std::nullopt}, {"+", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"0x10", std::nullopt},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDecimal(c.text), c.value);
  }
  EXPECT_EQ(decimal(-42), "-42");
}

}  // namespace
}  // namespace trimTest
}  // namespace wren::text
