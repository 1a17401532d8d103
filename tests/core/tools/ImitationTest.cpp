/*
 * Checks the built-in junk-packet templates and the rule by which apply adds them to a settings
 * map. A helper turns a template text into bytes, and the first two tests walk those bytes field
 * by field as a QUIC or DNS parser would, moving an offset past each length they read. The other
 * templates are checked for size alone. The last test compares whole maps, so an entry wrongly
 * added or lost shows up.
 */
#include "core/tools/Imitation.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/bytes/Bytes.h"

namespace wren {
namespace imitationTest {
namespace {

// Expands a junk-packet template the way the tunnel library does, with 0xAA for every random byte, so
// the result can be read as the packet it imitates. Fails the test on a tag it does not know.
std::vector<std::uint8_t> expand(std::string_view t) {
  std::vector<std::uint8_t> out;
  while (!t.empty()) {
    EXPECT_EQ(t.front(), '<');
    auto close = t.find('>');
    EXPECT_NE(close, std::string_view::npos);
    std::string_view tag = t.substr(1, close - 1);
    t.remove_prefix(close + 1);
    // Digits that do not parse leave n at 0, so such a tag adds no bytes and changes the size the
    // tests check.
    auto count = [&](std::string_view digits) {
      std::size_t n = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), n);
      return n;
    };
    if (tag.starts_with("b 0x")) {
      auto bytes = hex::decode(tag.substr(4));
      EXPECT_TRUE(bytes);
      if (bytes) out.insert(out.end(), bytes->begin(), bytes->end());
    } else if (tag.starts_with("rc ")) {
      out.insert(out.end(), count(tag.substr(3)), 'a');
    } else if (tag.starts_with("r ")) {
      out.insert(out.end(), count(tag.substr(2)), 0xAA);
    } else if (tag == "t") {
      out.insert(out.end(), 4, 0x01);
    } else {
      ADD_FAILURE() << "unknown tag " << tag;
    }
  }
  return out;
}

TEST(ImitationTest, FirstTemplateIsAQuicV1InitialPacket) {
  EXPECT_EQ(Imitation::i1.size(), 56u);
  auto p = expand(Imitation::i1);
  // The parts add up as 1 first byte, 4 version, 1 + 8 and 1 + 8 connection ids, 1 token length, 2
  // length field and 1232 counted bytes. ASSERT ends the test on a mismatch, before the indexes
  // below are read.
  ASSERT_EQ(p.size(), 1258u);
  EXPECT_EQ(p[0] & 0x80, 0x80);          // long header
  EXPECT_EQ(p[0] & 0x40, 0x40);          // fixed bit
  EXPECT_EQ((p[0] >> 4) & 0x03, 0);      // Initial
  EXPECT_EQ((p[0] & 0x03) + 1, 4);       // 4-byte packet number
  EXPECT_EQ((std::vector<std::uint8_t>(p.begin() + 1, p.begin() + 5)), (std::vector<std::uint8_t>{0, 0, 0, 1}));
  std::size_t at = 5;
  std::size_t dcid = p[at++];
  EXPECT_EQ(dcid, 8u);
  at += dcid;
  std::size_t scid = p[at++];
  EXPECT_EQ(scid, 8u);
  at += scid;
  EXPECT_EQ(p[at++], 0);  // token length (one-byte varint)
  ASSERT_EQ(p[at] >> 6, 1);  // two-byte varint
  // The top two bits only give the varint's size, so they are masked off before the big-endian
  // value is built: 0x44 0xD0 gives 4 * 256 + 208 = 1232.
  std::size_t length = ((p[at] & 0x3F) << 8) | p[at + 1];
  at += 2;
  EXPECT_EQ(length, 1232u);
  EXPECT_EQ(p.size() - at, length);
}

TEST(ImitationTest, SecondTemplateIsADnsAaaaQuery) {
  EXPECT_EQ(Imitation::i2.size(), 69u);
  auto q = expand(Imitation::i2);
  ASSERT_EQ(q.size(), 31u);
  auto u16 = [&](std::size_t at) { return (q[at] << 8) | q[at + 1]; };
  EXPECT_EQ(u16(2), 0x0100);  // standard query, recursion desired
  EXPECT_EQ(u16(4), 1);
  EXPECT_EQ(u16(6), 0);
  EXPECT_EQ(u16(8), 0);
  EXPECT_EQ(u16(10), 0);
  std::size_t at = 12;
  std::vector<std::string> labels;
  while (q[at] != 0) {
    std::size_t len = q[at++];
    // Keeps the label inside q before it is copied. The name takes 4 + 6 + 4 + 1 = 15 bytes, which
    // with the 12-byte header and 4 bytes of type and class makes 31.
    ASSERT_LE(at + len, q.size());
    labels.emplace_back(q.begin() + at, q.begin() + at + len);
    at += len;
  }
  ++at;
  EXPECT_EQ(labels, (std::vector<std::string>{"www", "yahoo", "com"}));
  EXPECT_EQ(u16(at), 28);     // AAAA
  EXPECT_EQ(u16(at + 2), 1);  // IN
  EXPECT_EQ(at + 4, q.size());
}

TEST(ImitationTest, OtherTemplatesHaveTheirSizes) {
  EXPECT_EQ(expand(Imitation::i3).size(), 64u);
  EXPECT_EQ(expand(Imitation::i4).size(), 4u + 32u);
  EXPECT_EQ(expand(Imitation::i5).size(), 40u);
}

TEST(ImitationTest, ApplyTable) {
  using M = std::map<std::string, std::string>;
  const M builtIn{{"i1", std::string(Imitation::i1)}, {"i2", std::string(Imitation::i2)},
                  {"i3", std::string(Imitation::i3)}, {"i4", std::string(Imitation::i4)},
                  {"i5", std::string(Imitation::i5)}};
  auto with = [&](M extra) {
    M m = builtIn;
    for (auto& [k, v] : extra) m[k] = v;
    return m;
  };
  struct Case {
    const char* name;
    M in;
    M out;
  };
  // A filled i3 or i5 leaves the map as it came, even beside an empty i1, so own and built-in
  // templates are not mixed. An i1 alone does not count as an own set: it is overwritten, while s4
  // stays.
  const Case cases[] = {
      {"empty", {}, builtIn},
      {"own i3 kept", {{"i3", "<r 10>"}, {"jc", "4"}}, {{"i3", "<r 10>"}, {"jc", "4"}}},
      {"own i5 kept", {{"i1", ""}, {"i5", "<rc 9>"}}, {{"i1", ""}, {"i5", "<rc 9>"}}},
      {"all empty filled", {{"i2", ""}, {"i3", ""}, {"i4", ""}, {"i5", ""}}, builtIn},
      {"lone i1 replaced", {{"i1", "<r 3>"}, {"s4", "20"}}, with({{"s4", "20"}})},
      {"others untouched", {{"jc", "4"}, {"h1", "x"}}, with({{"jc", "4"}, {"h1", "x"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Imitation::apply(c.in), c.out);
  }
}

}  // namespace
}  // namespace imitationTest
}  // namespace wren
