// The JSON forms of the split-tunnel and local-site records handed to the provider.

#include <gtest/gtest.h>

#include "../records/RecordFixtures.h"
#include "core/split/LocalSites.h"
#include "core/split/SkipList.h"

namespace wren {
namespace splitRecordsTest {
namespace {

using test::failsAt;

// The `empty` row changes nothing, so its fixture must read as a default SkipUpdate. A `failsAt`
// row pairs a broken fixture with the field the error must name, such as `addresses` when that
// field is missing.
TEST(SplitRecordsTest, SkipUpdateReader) {
  test::runReaderTable<SkipUpdate>(
      "skip_update", SkipUpdate{},
      {
          {"full",
           [](SkipUpdate& s) {
             s = {{"example.com", "203.0.113.5", "10.0.0.0/8"},
                  {"93.184.215.14/32", "2606:2800:21f:cb07:6820:80da:af6b:8b2c/128"}};
           }},
          {"empty", [](SkipUpdate&) {}},
          failsAt<SkipUpdate>("without_addresses", "addresses"),
          failsAt<SkipUpdate>("null_entries", "entries"),
      });
  // Two counts the fixtures that read successfully, `full` and `empty`; the two failing ones are
  // left out. Adding a readable fixture to the folder means raising this number.
  EXPECT_EQ(test::roundTripFolder<SkipUpdate>("skip_update"), 2);
}

TEST(SplitRecordsTest, LocalSitesUpdateReader) {
  test::runReaderTable<LocalSitesUpdate>(
      "local_sites_update", LocalSitesUpdate{},
      {
          {"on", [](LocalSitesUpdate& u) { u = {true, "RU", {"5.8.0.0/16", "10.0.0.0/8"}, 300}; }},
          {"off", [](LocalSitesUpdate&) {}},
          failsAt<LocalSitesUpdate>("without_priority", "priority"),
          failsAt<LocalSitesUpdate>("text_on", "on"),
      });
  // Written in the order the provider reads.
  EXPECT_EQ(json::encode(test::readFixture<LocalSitesUpdate>("local_sites_update", "on")),
            R"({"on":true,"country":"RU","routes":["5.8.0.0/16","10.0.0.0/8"],"priority":300})");
  // Again the readable fixtures, `on` and `off`.
  EXPECT_EQ(test::roundTripFolder<LocalSitesUpdate>("local_sites_update"), 2);
}

TEST(SplitRecordsTest, LocalRoutesListAndAnswerReaders) {
  test::runReaderTable<LocalSites::List>(
      "local_routes_list", LocalSites::List{},
      {
          {"fresh", [](LocalSites::List& l) { l = {"IR", 14, {"2.144.0.0/14"}, 250, 1765843200.5}; }},
          failsAt<LocalSites::List>("without_fetched_at", "fetchedAt"),
      });
  // One, because `fresh` is the sole readable row; `without_fetched_at` must fail.
  EXPECT_EQ(test::roundTripFolder<LocalSites::List>("local_routes_list"), 1);

  // The starting record already carries "RU" with no version and no priority, which lets `bare` be
  // a row without edits. In `full`, the route "bad" has to come through unchanged: this reader
  // takes routes as plain text and does not reject malformed ones.
  test::runReaderTable<LocalRoutesAnswer>(
      "local_routes_answer", LocalRoutesAnswer{"RU", std::nullopt, {}, std::nullopt},
      {
          {"full", [](LocalRoutesAnswer& a) { a = {"RU", 31, {"5.8.0.0/16", "bad", "10.0.0.0/8"}, 500}; }},
          {"bare", [](LocalRoutesAnswer&) {}},
          failsAt<LocalRoutesAnswer>("without_country", "country"),
          failsAt<LocalRoutesAnswer>("text_version", "version"),
      });
  EXPECT_EQ(test::roundTripFolder<LocalRoutesAnswer>("local_routes_answer"), 2);
}

}  // namespace
}  // namespace splitRecordsTest
}  // namespace wren
