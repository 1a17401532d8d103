/*
 * Drives the watch through its passes on a virtual clock, with each source replaced by a lambda
 * over the fixture's fields. A test sets what detection should find, starts the coroutine, and
 * moves time on by the 5 s between passes; the first pass runs at once on start. The counters then
 * show how many passes, identifications and publications that took. The cases fix when a warning
 * is raised, republished, withdrawn and carried over from one run to the next.
 */
#include "app/othervpn/ForeignTunnelWatch.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>

#include "platform/async/VirtualClock.h"

namespace wren {
namespace foreignTunnelWatchTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using ForeignTunnel::Other;

class ForeignTunnelWatchTest : public ::testing::Test {
 protected:
  ForeignTunnelWatchTest() {
    ForeignTunnelWatch::Sources s;
    s.ownInterface = [this] { return ownDevice; };
    // Counted because the real source is a keychain read, which the watch should skip while a
    // device name is known.
    s.ownAddress = [this] {
      ++addressReads;
      return own;
    };
    s.busy = [this] { return busy; };
    // Hands back `found` unfiltered and records its arguments, so a link of ours that disappears
    // from the result was dropped by the watch, not by detection.
    s.detect = [this](const std::optional<std::string>& o, bool b) {
      seenOwn = o;
      seenBusy = b;
      ++passes;
      return found;
    };
    s.identify = [this](const std::vector<std::string>&) {
      ++identifications;
      return identified;
    };
    watch = std::make_unique<ForeignTunnelWatch>(clock, nullptr, s);
    watch->onChange([this] { ++publications; });
  }
  // The coroutine runs inside `watch` and waits on `clock`, so it has to finish before the members
  // are destroyed.
  ~ForeignTunnelWatchTest() override {
    stop();
    clock.runUntilIdle();
  }

  // May be called again after `stop()`, but not during a run: a cancellation slot holds one
  // handler, so a second run would replace the first one's and leave it beyond the reach of
  // `stop()`.
  void start() {
    done = false;
    asio::co_spawn(io, watch->watch(), asio::bind_cancellation_slot(signal.slot(), [this](std::exception_ptr) {
                     done = true;
                   }));
    clock.runUntilIdle();
  }
  // Emitting only requests the cancellation; the clock must then run for the coroutine to unwind
  // and set `done`. With no run under way it does nothing, so the destructor can repeat it.
  void stop() {
    signal.emit(asio::cancellation_type::terminal);
    clock.runUntilIdle();
  }

  asio::io_context io;
  VirtualClock clock{io};
  asio::cancellation_signal signal;
  std::unique_ptr<ForeignTunnelWatch> watch;
  std::optional<std::string> ownDevice;
  std::optional<std::string> own = "10.8.0.2/32";
  int addressReads = 0;
  bool busy = true;
  std::vector<std::string> found;
  std::optional<Other> identified;
  std::optional<std::string> seenOwn;
  bool seenBusy = false;
  int passes = 0, identifications = 0, publications = 0;
  bool done = false;
};

// Our own link is told apart by the device name the VPN service gave it; the address (a keychain
// read) is the fallback while no name is known. Three passes each, so a reported link is raised.
TEST_F(ForeignTunnelWatchTest, OurOwnDeviceIsNeverAnotherVpn) {
  struct Row {
    const char* name;
    std::optional<std::string> device;
    std::optional<std::string> address;  // what the keychain read gives
    std::vector<std::string> links;      // what the routing state shows
    bool raised;
    bool addressRead;
  };
  const Row rows[] = {
      {"our device, the keychain read failed", "wren0", std::nullopt, {"wren0"}, false, false},
      {"our device and another", "wren0", std::nullopt, {"tun0", "wren0"}, true, false},
      {"our device known, the address not needed", "wren0", "10.8.0.2/32", {"wren0"}, false, false},
      {"another link alone", "wren0", std::nullopt, {"tun0"}, true, false},
      {"an older service: the address is read", std::nullopt, "10.8.0.2/32", {"tun0"}, true, true},
  };
  // One fixture serves all rows, so each row resets what the last one left. `identified` stays
  // empty throughout, which shows that a warning is raised even when the other VPN cannot be
  // named.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ownDevice = r.device;
    own = r.address;
    found = r.links;
    addressReads = 0;
    seenOwn.reset();
    start();
    clock.advance(5s);
    clock.advance(5s);
    EXPECT_EQ(watch->anotherVPN(), r.raised);
    EXPECT_EQ(addressReads > 0, r.addressRead);
    // Without a device name the watch passes the address on, and leaving our link out is up to
    // detection.
    if (r.addressRead) {
      EXPECT_EQ(seenOwn, r.address);
    }
    stop();
    found.clear();
    // A clean pass withdraws the warning before the next row.
    start();
    stop();
    EXPECT_FALSE(watch->anotherVPN());
  }
}

TEST_F(ForeignTunnelWatchTest, RaisedOnTheThirdPassWithdrawnOnTheFirstClean) {
  found = {"tun0"};
  identified = Other{"Office", std::nullopt};
  start();
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(seenOwn, own);
  EXPECT_TRUE(seenBusy);
  clock.advance(5s);
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(watch->anotherVPN());
  // Identification waits until the warning is raised; the first two passes do without it.
  EXPECT_EQ(identifications, 0);
  clock.advance(5s);  // 10 s after the first pass that saw it
  EXPECT_EQ(passes, 3);
  EXPECT_TRUE(watch->anotherVPN());
  ASSERT_TRUE(watch->other());
  EXPECT_EQ(watch->other()->name, "Office");
  EXPECT_EQ(publications, 1);
  clock.advance(5s);
  EXPECT_EQ(publications, 1) << "unchanged values are not published again";
  found.clear();
  clock.advance(5s);
  EXPECT_FALSE(watch->anotherVPN());
  EXPECT_FALSE(watch->other());
  EXPECT_EQ(publications, 2);
}

// Passes at 0 and 5 s see the tunnel, 10 s is clean, 15 and 20 s see it again: four sightings but
// never three in a row. The pass at 25 s completes the run of three.
TEST_F(ForeignTunnelWatchTest, TwoPassesThenCleanPublishNothing) {
  found = {"tun0"};
  identified = Other{"Office", std::nullopt};
  start();
  clock.advance(5s);
  found.clear();
  clock.advance(5s);
  found = {"tun0"};
  clock.advance(5s);
  clock.advance(5s);
  EXPECT_EQ(publications, 0) << "the count starts again";
  clock.advance(5s);
  EXPECT_TRUE(watch->anotherVPN());
}

TEST_F(ForeignTunnelWatchTest, RepublishedOnlyOnANameChange) {
  found = {"tun0"};
  identified = Other{"Mullvad VPN", ForeignTunnel::App{30, "mullvad-daemon", {"mullvad-vpn"}}};
  start();
  // A single 10 s step still runs the passes at 5 s and 10 s, so with the one at start this makes
  // three.
  clock.advance(10s);
  ASSERT_TRUE(watch->other());
  EXPECT_EQ(watch->openLabel(), "Open");
  EXPECT_EQ(watch->line(), "Turn off your other VPN app \u00b7 Mullvad VPN");
  int before = publications;
  // Only the pid differs. The stored value is left as it was, so a program that restarts under the
  // same name keeps its old pid here.
  identified = Other{"Mullvad VPN", ForeignTunnel::App{31, "mullvad-daemon", {"mullvad-vpn"}}};
  clock.advance(5s);
  EXPECT_EQ(publications, before);
  EXPECT_EQ(watch->other()->app->pid, 30) << "the same name is not published again";
  // No app this time, so the label changes and `openOther` goes to the settings entries without
  // calling the launcher.
  identified = Other{"Office", std::nullopt};
  clock.advance(5s);
  EXPECT_EQ(publications, before + 1);
  EXPECT_EQ(watch->openLabel(), "VPN settings");
  std::vector<std::string> launched, settings;
  EXPECT_TRUE(watch->openOther([&](const std::vector<std::string>& c) { launched = c; return true; },
                               [&](const std::string& link) {
                                 settings.push_back(link);
                                 return settings.size() == 2;
                               }));
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(settings.size(), 2u) << "the second entry is tried when the first does not open";
  // No entry opens: said so.
  settings.clear();
  // The empty launcher is never needed, as the current VPN has no app.
  EXPECT_FALSE(watch->openOther({}, [&](const std::string& link) {
    settings.push_back(link);
    return false;
  }));
  EXPECT_EQ(settings.size(), 2u) << "every entry was tried";
}

TEST_F(ForeignTunnelWatchTest, LineWithoutAnOtherAndCancellation) {
  EXPECT_EQ(watch->line(), "Turn off your other VPN app");
  start();
  EXPECT_FALSE(done);
  stop();
  EXPECT_TRUE(done);
  // Cancelling must also take the wait for the next pass off the clock.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  // A new run starts from what the last one left: a view that comes back shows the warning at once
  // and keeps it while the other tunnel stays; the first clean pass withdraws it.
  found = {"tun0"};
  identified = Other{"Office", std::nullopt};
  start();
  clock.advance(10s);
  EXPECT_TRUE(watch->anotherVPN());
  stop();
  EXPECT_TRUE(watch->anotherVPN()) << "kept while no view watches";
  int before = publications;
  // No time is advanced after this start, so a single pass decides. Counting from zero would have
  // hidden the warning until a third sighting.
  start();
  EXPECT_TRUE(watch->anotherVPN()) << "the first pass of a new run keeps a standing warning";
  ASSERT_TRUE(watch->other());
  EXPECT_EQ(watch->other()->name, "Office");
  clock.advance(5s);
  EXPECT_TRUE(watch->anotherVPN());
  EXPECT_EQ(publications, before) << "nothing flickered";
  stop();
  found.clear();
  // Withdrawal needs one clean pass, even as the first of a new run.
  start();
  EXPECT_FALSE(watch->anotherVPN());
  EXPECT_FALSE(watch->other());
}

}  // namespace
}  // namespace foreignTunnelWatchTest
}  // namespace wren
