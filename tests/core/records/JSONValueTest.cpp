/*
 * Checks the JSON value type as text, as a parsed tree, under comparison and when written out,
 * along with a helper that turns empty-like strings into absent ones. The tests lean on one
 * another's rules: numbers are held as doubles, so the text, equality and writing cases agree that
 * 1 and 1.0 are the same value. Failures in reading and writing both surface as json::Error.
 */
#include "core/records/JSONValue.h"

#include "core/records/NonEmpty.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace wren {
namespace jSONValueTest {
namespace {

TEST(JSONValue, StringValueOfScalars) {
  struct Case {
    JSONValue value;
    // Empty for null, objects and arrays, which have no scalar text. An empty string is still a
    // value and gives "".
    std::optional<std::string> text;
  } cases[] = {
      {JSONValue("text"), "text"},
      {JSONValue(""), ""},
      {JSONValue("1"), "1"},
      {JSONValue(true), "true"},
      {JSONValue(false), "false"},
      {JSONValue(0), "0"},
      {JSONValue(-0.0), "0"},
      {JSONValue(30), "30"},
      {JSONValue(-2.0), "-2"},
      {JSONValue(2.5), "2.5"},
      {JSONValue(-2.5), "-2.5"},
      {JSONValue(1.5), "1.5"},
      {JSONValue(0.1), "0.1"},
      {JSONValue(999999999999999.0), "999999999999999"},
      {JSONValue(-999999999999999.0), "-999999999999999"},
      {JSONValue(1e15), "1e+15"},
      {JSONValue(-1e15), "-1e+15"},
      {JSONValue(1234567890123456.0), "1.234567890123456e+15"},
      {JSONValue(999999999999999.5), "999999999999999.5"},
      {JSONValue(0.00001), "1e-05"},
      {JSONValue(nullptr), std::nullopt},
      {JSONValue(JSONValue::Object{}), std::nullopt},
      {JSONValue(JSONValue::Array{}), std::nullopt},
  };
  // The switch to exponent form comes at 1e15: 999999999999999 is written in plain digits, while
  // 1e15 becomes 1e+15. Negative zero loses its sign.
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.stringValue(), c.text) << (c.text ? *c.text : "(none)");
    // Any number's text reads back as the same double.
    if (auto x = c.value.asNumber(); x && c.text) {
      double back = 0;
      std::from_chars(c.text->data(), c.text->data() + c.text->size(), back);
      // For -0.0 the text is "0", which reads back as +0.0; the two compare equal, so the row
      // passes.
      EXPECT_EQ(back, *x) << *c.text;
    }
  }
}

TEST(JSONValue, ReadKeepsCasesApart) {
  JSONValue v = JSONValue::parse(R"({"n":1,"s":"1","b":true,"z":null,"a":[1,"x",false,null,{}],"o":{"k":[]},)"
                                 R"("big":9007199254740993,"neg":-9223372036854775808})");
  const auto& o = *v.asObject();
  EXPECT_EQ(o.at("n").kind(), JSONValue::Kind::number);
  EXPECT_EQ(o.at("n"), JSONValue(1));
  // A number never equals a boolean or a string that looks like it, so 1, true and "1" stay three
  // different values.
  EXPECT_NE(o.at("n"), JSONValue(true));
  EXPECT_EQ(o.at("s").kind(), JSONValue::Kind::string);
  EXPECT_NE(o.at("s"), JSONValue(1));
  EXPECT_EQ(o.at("b"), JSONValue(true));
  EXPECT_TRUE(o.at("z").isNull());
  EXPECT_EQ(o.at("a").asArray()->size(), 5u);
  // The literal is 2^53 + 1, which a double can't hold; it lies halfway between two neighbours and
  // goes to the even one, 2^53.
  EXPECT_EQ(*o.at("big").asNumber(), 9007199254740992.0);  // nearest double
  EXPECT_EQ(*o.at("neg").asNumber(), -9223372036854775808.0);
  EXPECT_THROW(JSONValue::parse("{"), json::Error);
  EXPECT_THROW(JSONValue::parse(""), json::Error);
}

TEST(JSONValue, EqualityIgnoresMemberOrderButNotElementOrder) {
  EXPECT_EQ(JSONValue::parse(R"({"a":1,"b":[1,2]})"), JSONValue::parse(R"({"b":[1.0,2],"a":1.0})"));
  EXPECT_NE(JSONValue::parse("[1,2]"), JSONValue::parse("[2,1]"));
  // A member holding null is not the same as a missing member.
  EXPECT_NE(JSONValue::parse(R"({"a":1})"), JSONValue::parse(R"({"a":1,"b":null})"));
  EXPECT_NE(JSONValue(nullptr), JSONValue(JSONValue::Object{}));
  // NaN differs from itself, so a value that holds it never equals another.
  EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
}

TEST(JSONValue, WritesNullOnlyWhereHeldAndWholeNumbersAsIntegers) {
  JSONValue body(JSONValue::Object{{"public_key", "k"}, {"key_rotation", 1.0}, {"keep_others", true},
                                   {"note", nullptr}, {"ratio", 0.5}, {"list", JSONValue::Array{1, "x"}},
                                   {"huge", 1e300}, {"beyond2^53", 18014398509481984.0}});
  // Members come out sorted by key, not in the order given above. 18014398509481984 is 2^54, a
  // whole number that is still written in digits, while 1e300 keeps its exponent.
  EXPECT_EQ(body.dump(),
            R"({"beyond2^53":18014398509481984,"huge":1e+300,"keep_others":true,"key_rotation":1,"list":[1,"x"],)"
            R"("note":null,"public_key":"k","ratio":0.5})");
  EXPECT_EQ(JSONValue::parse(body.dump()), body);
  // JSON has no text for NaN, so writing throws instead of putting null in its place.
  EXPECT_THROW(JSONValue(std::nan("")).dump(), json::Error);
}

TEST(NonEmpty, AbsentEmptyAndNullWordCountAsAbsent) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt}, {"null", std::nullopt}, {"NULL", "NULL"},
      {"Null", "Null"},             {" ", " "},         {" null", " null"},     {"a@b.test", "a@b.test"},
  };
  // Only the exact lower-case word and the empty string become absent; "NULL" and " null" pass
  // through unchanged.
  for (const auto& [in, out] : cases) EXPECT_EQ(nonEmpty(in), out) << (in ? *in : "(absent)");
}

}  // namespace
}  // namespace jSONValueTest
}  // namespace wren
