/*
 * Parses JSON text, writes it back and compares the result byte for byte, or expects json::Error
 * where text or value is not allowed. Parsed values reach the tests through a callback, while
 * documents built by hand use json::Ordered, which keeps insertion order. The cases cover exact
 * numbers, key order, broken UTF-8, nesting depth and the process locale.
 */
#include "platform/json/Json.h"

#include "platform/json/KeyTable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace wren {
namespace jsonTest {
namespace {

// Writes the value inside the callback, while the parsed document is at hand, and carries only the
// finished text out. A parse error passes through to the caller.
std::string roundTrip(std::string_view text, json::Style style = json::Style::ordered) {
  std::string out;
  json::parse(text, [&](const json::Value& v) { out = json::dump(v, style); });
  return out;
}

TEST(Json, WritesCompactTextWithExactNumbers) {
  // The first case shows that a parsed json::Value has its keys sorted even in the ordered style:
  // b, a comes out as a, b. Whole doubles lose their fraction, so 3.0 becomes 3. 9007199254740993
  // is 2^53 + 1, which no double can hold, so with a fraction it turns into the even neighbour
  // ending in 2.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"( { "b" : 1 , "a" : [ true , null ] } )", R"({"a":[true,null],"b":1})"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"0.1", "0.1"},
      {"2.5", "2.5"},
      {"1e300", "1e+300"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"3.0", "3"},
      {"-0.0", "-0"},
      {"9007199254740993.0", "9007199254740992"},
      {R"("a/b\u00e9\ud83d\ude00")", "\"a/b\xC3\xA9\xF0\x9F\x98\x80\""},
      {R"("\u0000\u001f\"\\\n\t\b\f\r")", R"("\u0000\u001f\"\\\n\t\b\f\r")"},
      {R"("\u007f")", "\"\x7f\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(roundTrip(c.in), c.out);
  }
}

TEST(Json, DoublesRoundTripShortest) {
  const double values[] = {0.1, 1.0 / 3.0, 786000000.123456789, 1e-7, 123456789012345678.0, -2.2250738585072014e-308};
  for (double d : values) {
    json::Ordered doc = d;
    std::string text = json::dump(doc);
    double back = 0;
    json::parse(text, [&](const json::Value& v) { back = v.get<double>(); });
    // Exact equality is intended: the text must hold enough digits to give back the very same
    // double.
    EXPECT_EQ(back, d) << text;
  }
  EXPECT_EQ(json::dump(json::Ordered(0.1)), "0.1");
}

TEST(Json, SortedStyleSortsEveryObjectByBytes) {
  json::Ordered doc = json::Ordered::object();
  doc["b"] = 1;
  doc["a"] = json::Ordered::object();
  doc["a"]["z"] = 1;
  doc["a"]["Z"] = 2;
  doc["a"]["\xC3\xA9"] = 3;  // é sorts after every ASCII key
  doc["A"] = json::Ordered::array({json::Ordered::object({{"y", 1}, {"x", 2}})});
  // The ordered style keeps b, a, A as inserted. The sorted style puts A (0x41) before a (0x61)
  // and also sorts the object inside the array.
  EXPECT_EQ(json::dump(doc), "{\"b\":1,\"a\":{\"z\":1,\"Z\":2,\"\xC3\xA9\":3},\"A\":[{\"y\":1,\"x\":2}]}");
  EXPECT_EQ(json::dump(doc, json::Style::sorted),
            "{\"A\":[{\"x\":2,\"y\":1}],\"a\":{\"Z\":2,\"z\":1,\"\xC3\xA9\":3},\"b\":1}");
}

TEST(Json, InvalidUtf8IsReplacedNotThrown) {
  // The literal is split because a hex escape would otherwise swallow the b, c or d that follows
  // it. Each broken byte becomes one U+FFFD: one, two, three and two of them.
  json::Ordered doc = std::string("a\xFF" "b\xC0\xAF" "c\xED\xA0\x80" "d\xE2\x82");
  EXPECT_EQ(json::dump(doc), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                             "d\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(Json, NonFiniteNumbersCannotBeWritten) {
  EXPECT_THROW(json::dump(json::Ordered(std::nan(""))), json::Error);
  EXPECT_THROW(json::dump(json::Ordered(std::numeric_limits<double>::infinity())), json::Error);
}

TEST(Json, RefusesWhatIsNotJson) {
  const char* bad[] = {"", "   ", "{", "[1,]", "{'a':1}", "{\"a\":1} x", "// c\n1", "NaN", "01", "\"\x01\""};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(json::parse(text, [](const json::Value&) {}), json::Error);
  }
}

TEST(Json, RefusesDeepNestingButAllowsBracketsInStrings) {
  // One level beyond the limit. The brackets balance, so depth is the only reason to refuse this
  // text, and the next one, at exactly maxDepth, must pass.
  std::string deep(json::maxDepth + 1, '[');
  deep += std::string(json::maxDepth + 1, ']');
  EXPECT_THROW(json::parse(deep, [](const json::Value&) {}), json::Error);
  std::string fine(json::maxDepth, '[');
  fine += std::string(json::maxDepth, ']');
  EXPECT_NO_THROW(json::parse(fine, [](const json::Value&) {}));
  // Ends with an escaped quote before the closing one, so a depth check must also follow escapes
  // to know where the string ends.
  std::string quoted = "\"" + std::string(2000, '[') + "\\\"\"";
  EXPECT_NO_THROW(json::parse(quoted, [](const json::Value&) {}));
}

TEST(Json, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text the pointer refers to.
  std::string saved = old ? old : "C";
  // scripts/bootstrap generates de_DE.UTF-8; without it this test would prove nothing.
  ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "de_DE.UTF-8 locale missing (run scripts/bootstrap)";
  // In this locale the decimal sign is a comma, so number code that follows the locale would
  // misread 2.5 or write it as 2,5.
  std::string out = roundTrip("[2.5,1e-3]");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(out, "[2.5,0.001]");
}

}  // namespace
}  // namespace jsonTest
}  // namespace wren
