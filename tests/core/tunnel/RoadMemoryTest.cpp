/*
 * Checks the small records that remember which way to a server worked or failed on a network. They
 * are kept as JSON in keychain items, mostly under a "network|server" key, and each call gets the
 * keychain and the time as arguments, so expiry is tested without waiting. The tests cover how
 * long a record counts, what forgetting writes when the stored text is unreadable, and how
 * repeated failures lengthen the pause. A separate test feeds a byte counter to a sliding window.
 */
#include <gtest/gtest.h>

#include "core/tunnel/AltFailMemory.h"
#include "core/tunnel/KeychainFixture.h"
#include "core/tunnel/NetworkDoorMemory.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/QuietBytes.h"
#include "core/tunnel/RelayMemory.h"
#include "core/tunnel/RoadMemory.h"
#include "core/tunnel/TCPRoadMemory.h"

namespace wren {
namespace roadMemoryTest {
namespace {

using Key = Keychain::Key;
constexpr double t0 = 1'767'225'600;

// gtest builds a new fixture object for each test, so directory and keychain are made anew and no
// test depends on records another one wrote.
class RoadMemoryTest : public test::KeychainTest {};

TEST_F(RoadMemoryTest, PortAndRelayLiveForADay) {
  PortMemory::remember(51820, "wifi", "198.51.100.4", keychain, at(t0));
  RelayMemory::remember("203.0.113.7:2053", "wifi", "198.51.100.4", keychain, at(t0));
  // Compares the stored text exactly, so the key form, the field order and the time in whole Unix
  // seconds are all fixed by this line.
  EXPECT_EQ(item(Key::workingPorts), R"({"wifi|198.51.100.4":{"port":51820,"at":1767225600}})");
  struct Case {
    double after;
    bool fresh;
  };
  // An entry counts for less than 86400 seconds, so at exactly a day it is gone. One dated 50
  // seconds ahead, as after the clock was set back, still counts.
  for (auto c : {Case{-50, true}, Case{0, true}, Case{86399.9, true}, Case{86400, false}}) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(PortMemory::port("wifi", "198.51.100.4", keychain, at(t0 + c.after)),
              c.fresh ? std::optional<std::int64_t>(51820) : std::nullopt);
    EXPECT_EQ(RelayMemory::relay("wifi", "198.51.100.4", keychain, at(t0 + c.after)),
              c.fresh ? std::optional<std::string>("203.0.113.7:2053") : std::nullopt);
  }
  EXPECT_EQ(PortMemory::port("cell", "198.51.100.4", keychain, at(t0)), std::nullopt);
  // An expired entry stays until it is replaced or forgotten.
  EXPECT_NE(item(Key::workingPorts)->find("51820"), std::string::npos);
}

TEST_F(RoadMemoryTest, ForgetRewritesPortsButNotTcpRoads) {
  put(Key::workingPorts, "garbage");
  PortMemory::forget("wifi", "h", keychain);
  EXPECT_EQ(item(Key::workingPorts), "{}");
  RelayMemory::forget("wifi", "h", keychain);
  EXPECT_EQ(item(Key::lastGoodRelay), "{}");
  put(Key::lastGoodTCPRoad, "garbage");
  TCPRoadMemory::forget("wifi", "h", keychain);
  // Forgetting a TCP road writes only when there is an entry to remove, so unreadable text stays.
  // The port and relay versions above write "{}" in any case, even when nothing was stored.
  EXPECT_EQ(item(Key::lastGoodTCPRoad), "garbage");
  TCPRoadMemory::remember("xhttp", "wifi", "h", keychain, at(t0));
  TCPRoadMemory::forget("wifi", "h", keychain);
  EXPECT_EQ(item(Key::lastGoodTCPRoad), "{}");
}

TEST_F(RoadMemoryTest, TcpRoadLeadsForHalfAnHour) {
  TCPRoadMemory::remember("x443", "wifi", "h", keychain, at(t0));
  EXPECT_EQ(TCPRoadMemory::road("wifi", "h", keychain, at(t0 + 1799.9)), "x443");
  EXPECT_EQ(TCPRoadMemory::road("wifi", "h", keychain, at(t0 + 1800)), std::nullopt);
  // An empty road name takes the place of "x443", which would otherwise still be fresh at t0.
  TCPRoadMemory::remember("", "wifi", "h", keychain, at(t0));
  EXPECT_EQ(TCPRoadMemory::road("wifi", "h", keychain, at(t0)), std::nullopt);
}

TEST_F(RoadMemoryTest, DoorNeedPerNetwork) {
  NetworkDoorMemory::set("cell", true, keychain, at(t0));
  EXPECT_TRUE(NetworkDoorMemory::needsDoor("cell", keychain, at(t0 + 86399)));
  EXPECT_FALSE(NetworkDoorMemory::needsDoor("cell", keychain, at(t0 + 86400)));
  EXPECT_FALSE(NetworkDoorMemory::needsDoor("wifi", keychain, at(t0)));
  // Setting false removes the entry instead of storing a false, so an absent network and one that
  // needs no door read the same.
  NetworkDoorMemory::set("cell", false, keychain, at(t0));
  EXPECT_EQ(item(Key::networkNeedsDoor), "{}");
  put(Key::networkNeedsDoor, "garbage");
  NetworkDoorMemory::set("cell", false, keychain, at(t0));  // nothing to clear: nothing written
  EXPECT_EQ(item(Key::networkNeedsDoor), "garbage");
}

TEST_F(RoadMemoryTest, ForgetAllLeavesDoorAndStalls) {
  PortMemory::remember(1, "wifi", "h", keychain, at(t0));
  RelayMemory::remember("r:1", "wifi", "h", keychain, at(t0));
  TCPRoadMemory::remember("x", "wifi", "h", keychain, at(t0));
  AltFailMemory::note(true, "wifi", "h", keychain, at(t0));
  NetworkDoorMemory::set("wifi", true, keychain, at(t0));
  put(Key::stalledRoads, "{}");
  RoadMemory::forgetAll(keychain);
  // forgetAll removes these items outright, whereas the single forget calls leave an empty "{}"
  // behind.
  for (auto k : {Key::workingPorts, Key::lastGoodRelay, Key::lastGoodTCPRoad, Key::altFailed})
    EXPECT_FALSE(keychain.data(k)) << Keychain::Key(k).rawValue();
  EXPECT_TRUE(keychain.data(Key::networkNeedsDoor));
  EXPECT_TRUE(keychain.data(Key::stalledRoads));
}

TEST_F(RoadMemoryTest, AltFailureBackOff) {
  // The argument is the number of failures in a row. Zero is treated like one, and from the third
  // on the wait stays at six hours.
  EXPECT_EQ(AltFailMemory::wait(0), 600);
  EXPECT_EQ(AltFailMemory::wait(1), 600);
  EXPECT_EQ(AltFailMemory::wait(2), 3600);
  EXPECT_EQ(AltFailMemory::wait(3), 21600);
  EXPECT_EQ(AltFailMemory::wait(9), 21600);

  AltFailMemory::note(true, "wifi", "A", keychain, at(t0));
  EXPECT_TRUE(AltFailMemory::failedLately("wifi", "A", keychain, at(t0 + 599)));
  // For a server with an entry of its own the two answers swap at the end of the wait: held back
  // at 599 seconds, due for a retry at 600.
  EXPECT_FALSE(AltFailMemory::retryDue("wifi", "A", keychain, at(t0 + 599)));
  EXPECT_FALSE(AltFailMemory::failedLately("wifi", "A", keychain, at(t0 + 600)));
  EXPECT_TRUE(AltFailMemory::retryDue("wifi", "A", keychain, at(t0 + 600)));
  // The network-wide key speaks for server B, which has no entry of its own to retry.
  EXPECT_TRUE(AltFailMemory::failedLately("wifi", "B", keychain, at(t0 + 10)));
  EXPECT_FALSE(AltFailMemory::retryDue("wifi", "B", keychain, at(t0 + 900)));
  EXPECT_FALSE(AltFailMemory::failedLately("cell", "A", keychain, at(t0 + 10)));
  // A failure dated in the future holds nothing back and is not due.
  EXPECT_FALSE(AltFailMemory::failedLately("wifi", "A", keychain, at(t0 - 1)));
  EXPECT_FALSE(AltFailMemory::retryDue("wifi", "A", keychain, at(t0 - 1)));
}

TEST_F(RoadMemoryTest, AltFailuresCountInARowWithinADayAndPrune) {
  AltFailMemory::note(true, "wifi", "A", keychain, at(t0));
  AltFailMemory::note(true, "wifi", "A", keychain, at(t0 + 1000));
  AltFailMemory::note(true, "wifi", "A", keychain, at(t0 + 5000));
  auto doc = nlohmann::json::parse(*item(Key::altFailed));
  // "#n" keys hold the counts, and "*" stands for the whole network, so each failure raises both
  // the server's count and the network's.
  EXPECT_EQ(doc["wifi|A#n"], 3);
  EXPECT_EQ(doc["wifi|*#n"], 3);
  // The wait runs from the latest failure, not the first, and three in a row give 21600 seconds.
  EXPECT_TRUE(AltFailMemory::failedLately("wifi", "A", keychain, at(t0 + 5000 + 21599)));
  EXPECT_FALSE(AltFailMemory::failedLately("wifi", "A", keychain, at(t0 + 5000 + 21600)));

  // More than a day later the count starts again, and the old entries of other servers go.
  AltFailMemory::note(true, "cell", "C", keychain, at(t0 + 5000));
  // A gap of exactly 86400 seconds already restarts the count at 1. The same call drops the "cell"
  // entries of that age, although it is about another network.
  AltFailMemory::note(true, "wifi", "A", keychain, at(t0 + 5000 + 86400));
  doc = nlohmann::json::parse(*item(Key::altFailed));
  EXPECT_EQ(doc["wifi|A#n"], 1);
  EXPECT_FALSE(doc.contains("cell|C"));
  EXPECT_FALSE(doc.contains("cell|C#n"));
  EXPECT_FALSE(doc.contains("cell|*#n"));

  // A success towards any server clears the network-wide memory too.
  AltFailMemory::note(true, "wifi", "B", keychain, at(t0 + 90000));
  // Success towards A removes A's entry and the network-wide one, but B keeps its own failure and
  // is still judged by it.
  AltFailMemory::note(false, "wifi", "A", keychain, at(t0 + 90001));
  doc = nlohmann::json::parse(*item(Key::altFailed));
  EXPECT_FALSE(doc.contains("wifi|*"));
  EXPECT_FALSE(doc.contains("wifi|A"));
  EXPECT_TRUE(doc.contains("wifi|B"));
}

TEST(QuietBytesTest, WindowOfTwentySeconds) {
  QuietBytes q;
  EXPECT_FALSE(q.feed(1000, 0));
  EXPECT_FALSE(q.feed(2000, 10));
  // The feed at 10 has too little history to answer. At 21 the counter is 249000 above the first
  // feed, which still passes as quiet; at 25 it is 399000 above and does not.
  EXPECT_TRUE(q.feed(250000, 21));
  EXPECT_FALSE(q.feed(400000, 25));
  EXPECT_FALSE(q.feed(100, 26));  // the counter restarted
  EXPECT_EQ(q.times.size(), 1u);
  // Counted from the restart at 26, exactly 20 seconds of history are enough.
  EXPECT_TRUE(q.feed(100, 46));
}

}  // namespace
}  // namespace roadMemoryTest
}  // namespace wren
