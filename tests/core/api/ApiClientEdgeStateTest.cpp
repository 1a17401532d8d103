// The persisted edge memory's JSON form: keys as the field names, optional members left out, and an
// item that is missing or does not decode read as the empty state.

#include "core/api/ApiEdgeState.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientEdgeStateTest {
namespace {

using EdgeState = ApiClient::EdgeState;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Every member is set, so one that is not written or not read back breaks the equality.
TEST(ApiClientEdgeStateTest, RoundTripsAndWritesOptionalMembersOnlyWhenPresent) {
  EdgeState full;
  full.fetched.edges = {{"e1", "one.apps-a.test"}, {std::nullopt, "two.apps-b.test"}};
  full.fetched.probe = {{"p1", "probe.apps-a.test"}};
  full.fetched.ttl = 600;
  full.fetched.at = 1767225600;
  full.signedHosts = {"three.apps-a.test"};
  full.worked = {{"wifi", "one.apps-a.test"}, {"cell", "two.apps-b.test"}};
  full.note = NostrMirror::GroupKey{"a2V5", "0123456789abcdef0123", 30078};
  full.refusedAt = 1767225000;
  EXPECT_EQ(EdgeState::fromItem(full.item()), full);

  EdgeState bare;
  // The exact text pins the stored key names: signedHosts is written as "signed", and an absent
  // note or refusedAt leaves no key. Renaming a required key would make items already stored read
  // as the empty state.
  EXPECT_EQ(asString(bare.item()), R"({"fetched":{"edges":[],"probe":[],"ttl":0,"at":0},"signed":[],"worked":{}})");
  EXPECT_EQ(EdgeState::fromItem(bare.item()), bare);
}

// The bad items are plain text, a missing "fetched", an edge without a host, a fractional ttl and
// a number in place of a host. One bad member discards the whole item, not just itself.
TEST(ApiClientEdgeStateTest, AnItemThatDoesNotDecodeIsTheEmptyState) {
  const char* bad[] = {
      "not json",
      R"({"signed":[],"worked":{}})",
      R"({"fetched":{"edges":[{"id":"x"}],"probe":[],"ttl":0,"at":0},"signed":[],"worked":{}})",
      R"({"fetched":{"edges":[],"probe":[],"ttl":1.5,"at":0},"signed":[],"worked":{}})",
      R"({"fetched":{"edges":[],"probe":[],"ttl":0,"at":0},"signed":[],"worked":{"wifi":3}})",
  };
  for (const char* text : bad) EXPECT_EQ(EdgeState::fromItem(bytes(text)), EdgeState{}) << text;
  EXPECT_EQ(EdgeState::fromItem(std::nullopt), EdgeState{});
  // An edge may lack its id, and a null note reads the same as an absent one.
  auto read = EdgeState::fromItem(bytes(
      R"({"fetched":{"edges":[{"host":"one.apps-a.test"}],"probe":[],"ttl":0,"at":5},"signed":[],"worked":{},"note":null})"));
  EXPECT_EQ(read.fetched.edges.size(), 1u);
  EXPECT_EQ(read.fetched.at, 5);
  EXPECT_EQ(read.note, std::nullopt);
}

}  // namespace
}  // namespace apiClientEdgeStateTest
}  // namespace wren
