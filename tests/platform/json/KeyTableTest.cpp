/*
 * Describes records by tables of keys and checks what reading and writing through them gives. A
 * record's read and write pass straight on to its table, where each entry ties a key to a member
 * and says what happens when the value is missing, null or of the wrong type. Most reading cases
 * go from text to record and, if that succeeds, through the writer and back. Failures are checked
 * by the path that json::Error carries, and the writer by its exact text.
 */
#include "platform/json/KeyTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wren {
namespace keyTableTest {
namespace {

// The nested record. Both keys are required, so one bad or missing key fails the whole object, and
// the outer key decides whether that is an error, an absent value or a dropped list element.
struct Via {
  std::string host;
  std::int64_t addMs = 0;
  bool operator==(const Via&) const = default;
  static Via read(const json::Value& v);
  void write(json::Ordered& out) const;
};

// Defined after the struct, whose members it points to, and before read and write, which use it.
const auto viaKeys = json::table(json::required("host", &Via::host), json::required("add_ms", &Via::addMs));
Via Via::read(const json::Value& v) { return viaKeys.read(v); }
void Via::write(json::Ordered& out) const { viaKeys.write(*this, out); }

// Maps an empty string to no value, so "" and a missing key give the same record.
std::optional<std::string> dropEmpty(std::optional<std::string> s) {
  return s && !s->empty() ? s : std::nullopt;
}

// The initial values here differ from the table's defaults on purpose of the checks: limit starts
// at 0 but is read as 1, and mtu starts at 0 but is read as 1280. A test that sees 1 and 1280
// therefore knows that the table supplied them.
struct Sample {
  std::string id;
  std::int64_t limit = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::optional<std::int64_t> keepalive;
  std::optional<Via> via;
  std::vector<Via> vias;
  std::vector<std::int64_t> ports;
  std::map<std::string, std::string> tags;
  bool knock = false;
  ReferenceDate at;
  std::int64_t mtu = 0;
  std::optional<Via> strictVia;
  // Compares every member, the date's double included, which the check that a written record reads
  // back unchanged relies on.
  bool operator==(const Sample&) const = default;
  static Sample read(const json::Value& v);
  void write(json::Ordered& out) const;
};

// The order of the entries is the order of the keys in written text, so moving one changes the
// output. via and strict_via hold the same type but differ in strictness: a broken object leaves
// via empty, while under strict_via it is an error. knock is written only when true; its default
// of false restores it on reading.
const auto sampleKeys = json::table(
    json::required("id", &Sample::id),
    json::defaulted("limit", &Sample::limit, 1),
    json::lenient("flag", &Sample::flag, false),
    json::optional("note", &Sample::note).then(dropEmpty),
    json::lenient("keepalive", &Sample::keepalive).acceptWholeFloats().keepIf([](std::int64_t s) {
      // Both ends are included: 3 and 25 stay, 26 is dropped. The predicate takes an integer, so
      // 25.0 has been turned into 25 by then.
      return s >= 3 && s <= 25;
    }),
    json::lenient("via", &Sample::via),
    json::lenient("vias", &Sample::vias, {}).reading(json::dropBadElements<Via>()),
    json::defaulted("ports", &Sample::ports, {}).acceptWholeFloats(),
    json::defaulted("tags", &Sample::tags, {}),
    json::defaulted("knock", &Sample::knock, false).writeIf([](bool b) { return b; }),
    json::defaulted("at", &Sample::at, {}),
    json::defaulted("mtu", &Sample::mtu, 1280),
    json::optional("strict_via", &Sample::strictVia));

Sample Sample::read(const json::Value& v) { return sampleKeys.read(v); }
void Sample::write(json::Ordered& out) const { sampleKeys.write(*this, out); }

struct ReadCase {
  const char* name;
  const char* text;
  const char* errorPath;  // nullptr: reads
  // May be empty, in which case only the read and the second read after writing are checked.
  std::function<void(const Sample&)> check;
};

TEST(KeyTable, ReadsEveryKindOfKey) {
  // In an expected path a dot leads to a member and brackets to a list element, as in
  // strict_via.add_ms and ports[1]. An empty path means the top-level value itself is wrong.
  const ReadCase cases[] = {
      {"only required key fills defaults", R"({"id":"a"})", nullptr,
       [](const Sample& s) {
         EXPECT_EQ(s.limit, 1);
         EXPECT_FALSE(s.flag);
         EXPECT_FALSE(s.note);
         EXPECT_FALSE(s.keepalive);
         EXPECT_FALSE(s.via);
         EXPECT_TRUE(s.vias.empty());
         EXPECT_EQ(s.mtu, 1280);
       }},
      {"required missing", R"({"limit":2})", "id", nullptr},
      {"required null", R"({"id":null})", "id", nullptr},
      {"required wrong type", R"({"id":5})", "id", nullptr},
      {"not an object", R"(["id"])", "", nullptr},
      {"null default counts as missing", R"({"id":"a","limit":null,"mtu":null})", nullptr,
       [](const Sample& s) {
         EXPECT_EQ(s.limit, 1);
         EXPECT_EQ(s.mtu, 1280);
       }},
      {"defaulted wrong type fails", R"({"id":"a","limit":"2"})", "limit", nullptr},
      {"lenient wrong type gives fallback", R"({"id":"a","flag":1})", nullptr,
       [](const Sample& s) { EXPECT_FALSE(s.flag); }},
      {"optional wrong type fails", R"({"id":"a","note":3})", "note", nullptr},
      {"optional then-fix", R"({"id":"a","note":""})", nullptr, [](const Sample& s) { EXPECT_FALSE(s.note); }},
      {"integer refuses whole float by default", R"({"id":"a","mtu":1400.0})", "mtu", nullptr},
      {"integer refuses fraction", R"({"id":"a","mtu":1400.5})", "mtu", nullptr},
      {"integer refuses exponent form", R"({"id":"a","mtu":1e3})", "mtu", nullptr},
      {"integer above int64 refused", R"({"id":"a","mtu":9223372036854775808})", "mtu", nullptr},
      {"int64 extremes exact", R"({"id":"a","mtu":-9223372036854775808,"limit":9223372036854775807})", nullptr,
       [](const Sample& s) {
         // These values must never pass through a double: the int64 maximum, 2^63 - 1, would be
         // rounded up to 2^63 and no longer fit.
         EXPECT_EQ(s.mtu, std::numeric_limits<std::int64_t>::min());
         EXPECT_EQ(s.limit, std::numeric_limits<std::int64_t>::max());
       }},
      {"whole float accepted where stated", R"({"id":"a","keepalive":25.0,"ports":[443.0,80]})", nullptr,
       [](const Sample& s) {
         // For a list the permission applies to each element, so whole floats and integers may be
         // mixed: [443.0,80] reads as 443 and 80.
         EXPECT_EQ(s.keepalive, 25);
         EXPECT_EQ(s.ports, (std::vector<std::int64_t>{443, 80}));
       }},
      {"fraction still refused where whole floats are accepted", R"({"id":"a","ports":[443.5]})", "ports[0]",
       nullptr},
      {"keepIf drops out of range", R"({"id":"a","keepalive":26})", nullptr,
       [](const Sample& s) { EXPECT_FALSE(s.keepalive); }},
      {"keepIf lower bound kept", R"({"id":"a","keepalive":3})", nullptr,
       [](const Sample& s) { EXPECT_EQ(s.keepalive, 3); }},
      {"lenient nested record failure counts as missing", R"({"id":"a","via":{"host":"h"}})", nullptr,
       [](const Sample& s) { EXPECT_FALSE(s.via); }},
      {"strict nested optional record failure fails with path", R"({"id":"a","strict_via":{"host":"h","add_ms":"1"}})",
       "strict_via.add_ms", nullptr},
      {"nested record read", R"({"id":"a","via":{"host":"h","add_ms":7,"extra":[1]}})", nullptr,
       [](const Sample& s) { EXPECT_EQ(s.via, (Via{"h", 7})); }},
      {"list drops bad elements in order", R"({"id":"a","vias":[{"host":"x","add_ms":1},{"add_ms":2},7,{"host":"y","add_ms":3}]})",
       nullptr, [](const Sample& s) { EXPECT_EQ(s.vias, (std::vector<Via>{{"x", 1}, {"y", 3}})); }},
      {"lenient list of wrong type is empty", R"({"id":"a","vias":{"host":"x"}})", nullptr,
       [](const Sample& s) { EXPECT_TRUE(s.vias.empty()); }},
      {"strict list element failure names index", R"({"id":"a","ports":[1,"2"]})", "ports[1]", nullptr},
      {"map of strings", R"({"id":"a","tags":{"b":"2","a":"1"}})", nullptr,
       [](const Sample& s) { EXPECT_EQ(s.tags, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}})); }},
      {"map value wrong type names member", R"({"id":"a","tags":{"b":2}})", "tags.b", nullptr},
      {"date keeps stored double", R"({"id":"a","at":786000000.123456789})", nullptr,
       [](const Sample& s) { EXPECT_EQ(s.at.seconds, 786000000.123456789); }},
      {"date accepts integer", R"({"id":"a","at":42})", nullptr, [](const Sample& s) { EXPECT_EQ(s.at.seconds, 42.0); }},
      {"date refuses text", R"({"id":"a","at":"2020-01-01"})", "at", nullptr},
      {"unknown keys ignored", R"({"id":"a","zzz":{"deep":[null]}})", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.errorPath) {
      try {
        json::decode<Sample>(c.text);
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "read succeeded";
      } catch (const json::Error& e) {
        EXPECT_EQ(e.path(), c.errorPath) << e.what();
      }
    } else {
      Sample s = json::decode<Sample>(c.text);
      if (c.check) c.check(s);
      // What the writer emits reads back as the same record.
      EXPECT_EQ(json::decode<Sample>(json::encode(s)), s);
    }
  }
}

TEST(KeyTable, ErrorTextNamesKeyAndTypes) {
  try {
    json::decode<Sample>(R"({"id":"a","limit":"2"})");
    FAIL();
  } catch (const json::Error& e) {
    // The whole text is fixed: the path, then the expected and the found type.
    EXPECT_STREQ(e.what(), "limit: expected an integer, found a string");
  }
}

TEST(KeyTable, WriterFollowsTableOrderAndOmitsAbsentOptionals) {
  Sample s;
  s.id = "a";
  s.limit = 3;
  s.at = {1.5};
  // Set by hand because the struct starts at 0; the table's 1280 applies only on reading.
  s.mtu = 1280;
  // Values equal to their default are still written, as mtu and the empty lists show. Only the
  // empty optionals and knock, held back by its writeIf, are left out.
  EXPECT_EQ(json::encode(s), R"({"id":"a","limit":3,"flag":false,"vias":[],"ports":[],"tags":{},"at":1.5,"mtu":1280})");
  EXPECT_EQ(json::encode(s, json::Style::sorted),
            R"({"at":1.5,"flag":false,"id":"a","limit":3,"mtu":1280,"ports":[],"tags":{},"vias":[]})");

  s.knock = true;
  s.note = "n";
  s.keepalive = 25;
  s.via = Via{"h", 2};
  s.ports = {443};
  s.tags = {{"z", "1"}, {"a", "2"}};
  // A whole double is written without a fraction, as 1000, which works because a date also accepts
  // an integer.
  s.at = {1000.0};
  EXPECT_EQ(json::encode(s),
            R"({"id":"a","limit":3,"flag":false,"note":"n","keepalive":25,"via":{"host":"h","add_ms":2},)"
            R"("vias":[],"ports":[443],"tags":{"a":"2","z":"1"},"knock":true,"at":1000,"mtu":1280})");
}

TEST(KeyTable, ListsOfRecords) {
  std::vector<Via> list{{"a", 1}, {"b", 2}};
  std::string text = json::encodeList(list);
  EXPECT_EQ(text, R"([{"host":"a","add_ms":1},{"host":"b","add_ms":2}])");
  EXPECT_EQ(json::decodeList<Via>(text), list);
  // Cuts the first element out of the list to decode it from raw bytes. Of the 49 characters the
  // closing bracket goes here, the opening one next, then the 24 of the comma and second element,
  // which leaves the 23 of the first.
  std::vector<std::uint8_t> bytes(text.begin(), text.end() - 1);
  bytes.erase(bytes.begin());  // the first element's text alone
  bytes.resize(bytes.size() - std::string(R"(,{"host":"b","add_ms":2})").size());
  EXPECT_EQ(json::decode<Via>(std::span<const std::uint8_t>(bytes)), list[0]);
  try {
    json::decodeList<Via>(R"([{"host":"a","add_ms":1},{"host":"b"}])");
    FAIL();
  } catch (const json::Error& e) {
    // In a top-level list the path starts with the index, as there is no key to put before it.
    EXPECT_EQ(e.path(), "[1].add_ms");
  }
}

TEST(KeyTable, HasTreatsNullAsMissing) {
  json::parse(R"({"a":1,"b":null})", [](const json::Value& v) {
    EXPECT_TRUE(json::has(v, "a"));
    EXPECT_FALSE(json::has(v, "b"));
    EXPECT_FALSE(json::has(v, "c"));
  });
}

}  // namespace
}  // namespace keyTableTest
}  // namespace wren
