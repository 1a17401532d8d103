/*
 * Tests reading and writing of the TCP door record. The reader table edits a minimal door into the
 * expected result for each fixture, and the round trip checks which keys are written.
 */
#include "core/records/DoorTcp.h"

#include <gtest/gtest.h>

#include "RecordFixtures.h"

namespace wren {
namespace doorTcpTest {
namespace {

// Sets just the values that differ from the struct's defaults; port, fp and flow are checked at
// the end of ReaderTable.
DoorTcp minimal() {
  DoorTcp d;
  d.pbk = "cmVhbGl0eS1wdWJsaWM";
  d.sid = "ab12";
  d.sni = "www.example.org";
  d.id = "2b7e1516-28ae-d2a6-abf7-158809cf4f3c";
  return d;
}

DoorTcp readFixture(const std::string& name) {
  return json::decode<DoorTcp>(test::fixture("door_tcp/" + name + ".json"));
}

TEST(DoorTcpTest, ReaderTable) {
  using D = DoorTcp&;
  // A broken optional part, such as xhttp without a path, is left unset and the door still reads,
  // whereas a bad id or port fails it. An x443 with only a path gets the mode "auto", and an empty
  // frag gets its defaults.
  test::runReaderTable<DoorTcp>("door_tcp", minimal(),
                                {
                                    {"minimal", [](D) {}},
                                    test::failsAt<DoorTcp>("without_id", "id"),
                                    test::failsAt<DoorTcp>("string_port", "port"),
                                    {"bad_relays", [](D) {}},
                                    {"xhttp_without_path", [](D) {}},
                                    {"venc_without_enc", [](D) {}},
                                    {"x443_without_path", [](D) {}},
                                    {"x443_path_only", [](D d) { d.x443 = DoorX443{"/x", "auto"}; }},
                                    {"frag_empty", [](D d) { d.frag = DoorFrag{"tlshello", "", "10-20"}; }},
                                    {"frag_number_packets", [](D d) { d.frag = DoorFrag{"tlshello", "", "10-20"}; }},
                                    {"frag_not_object", [](D) {}},
                                });
  DoorTcp m = minimal();
  EXPECT_EQ(m.port, 443);
  EXPECT_EQ(m.fp, "firefox");
  EXPECT_EQ(m.flow, "xtls-rprx-vision");
}

TEST(DoorTcpTest, RoundTripsAndWritesEveryPlainKey) {
  EXPECT_EQ(test::roundTripFolder<DoorTcp>("door_tcp"), 10);
  auto doc = nlohmann::json::parse(json::encode(readFixture("minimal")));
  for (const char* key : {"port", "pbk", "sid", "sni", "fp", "flow", "id", "relays"}) EXPECT_TRUE(doc.contains(key)) << key;
  // Exactly eight: the empty relay list is written, the unset optional parts are not.
  EXPECT_EQ(doc.size(), 8u);
}

}  // namespace
}  // namespace doorTcpTest
}  // namespace wren
