// The connect page's rules as tables: the status title and detail for every state and flag, the
// location offered instead, the connected-time text, the layout choice, the rate arithmetic and its
// sampling loop in virtual time, the quick locations' order and its freeze, and the tray map's cells
// and route.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <cmath>
#include <limits>

#include "core/geo/WorldDots.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/VirtualClock.h"
#include "ui/connect/ConnectStatus.h"
#include "ui/connect/ConnectionDuration.h"
#include "ui/connect/DashboardLayout.h"
#include "ui/connect/QuickLocationOrder.h"
#include "ui/connect/RateSampler.h"
#include "ui/connect/TrayMapPlan.h"

namespace wren::ui {
namespace connectRulesTest {
namespace {

using Kind = TunnelState::Kind;
using Facts = ConnectStatus::Facts;
using Hint = ConnectStatus::Hint;

// Hands the text back as it came, so an expectation reads the English key itself with the place
// filled in.
std::string same(std::string_view s) { return std::string(s); }
// A lookup that shows which parts were looked up.
std::string marked(std::string_view s) { return "<" + std::string(s) + ">"; }

// Sets just the three fields named here. The coordinates keep their defaults, and the tray map
// tests rely on that for a server that has no place on the map.
FleetServer server(std::string id, std::string country, std::string name = "City") {
  FleetServer s;
  s.id = std::move(id);
  s.country = std::move(country);
  s.name = std::move(name);
  return s;
}

// The starting point for the tables: signed in and set up, so that the tunnel state alone decides
// the result. A row that needs signed-out or unfinished set-up must turn the flag off itself.
Facts state(TunnelState s) {
  Facts f;
  f.shown = std::move(s);
  f.signedIn = true;
  f.hasConfig = true;
  return f;
}
Facts state(Kind k) { return state(TunnelState::of(k)); }

TEST(ConnectStatusRules, TitleAndDetailForEveryStateAndFlag) {
  struct Case {
    const char* what;
    Facts facts;
    const char* title;
    // Angle brackets show that a text went through the lookup, and their absence that it was
    // passed on as given. Two pairs in one row mean two separate lookups joined by a space, so
    // merging them into one key would fail that row.
    const char* detail;  // through `marked`
    Hint hint;
  };
  // Takes the facts by value and returns the changed copy, which lets a row of the const table be
  // written in one expression without touching another row.
  auto with = [](Facts f, auto change) {
    change(f);
    return f;
  };
  // The rows also fix an order of precedence. While connecting, connectDetail beats switchingText,
  // which beats the slow notice, which beats the general line; the "phase beats all" row sets all
  // three so that each has something to lose to. While connected, switchingText beats
  // autoMovedText, and another VPN empties the detail and changes the title. After a failure the
  // other VPN changes nothing.
  const Case cases[] = {
      {"signed out", with(state(Kind::disconnected), [](Facts& f) { f.signedIn = false; }), "Sign in to connect",
       "<Click Connect to sign in>", Hint::detail},
      {"sign-in step", with(state(Kind::disconnected), [](Facts& f) { f.signedIn = false; f.signInStep = "Opening browser"; }),
       "Opening browser", "<Click Connect to sign in>", Hint::detail},
      {"set-up unfinished", with(state(Kind::disconnected), [](Facts& f) { f.hasConfig = false; }), "Not connected",
       "<Click Connect to finish setup>", Hint::detail},
      {"idle", state(Kind::disconnected), "Not connected", "", Hint::none},
      {"paused", with(state(Kind::disconnected), [](Facts& f) { f.pausedText = "Back on at 10:05"; }), "Not connected",
       "Back on at 10:05", Hint::detail},
      {"connecting", state(Kind::connecting), "Connecting", "<Connecting securely\u2026>", Hint::detail},
      {"slow", with(state(Kind::reasserting), [](Facts& f) { f.slow = true; }), "Connecting",
       "<Still connecting. The first connection can take a few seconds.>", Hint::detail},
      {"switching beats slow", with(state(Kind::connecting), [](Facts& f) { f.slow = true; f.switchingText = "Switching to Oslo"; }),
       "Connecting", "Switching to Oslo", Hint::detail},
      {"phase beats all", with(state(Kind::connecting), [](Facts& f) { f.slow = true; f.switchingText = "s"; f.connectDetail = "Trying port 443"; }),
       "Connecting", "Trying port 443", Hint::detail},
      {"connected", state(Kind::connected), "You\u2019re protected", "", Hint::none},
      {"auto-moved", with(state(Kind::connected), [](Facts& f) { f.autoMovedText = "Oslo could not be reached. Now connected: Rome"; }),
       "You\u2019re protected", "Oslo could not be reached. Now connected: Rome", Hint::detail},
      {"switching while connected", with(state(Kind::connected), [](Facts& f) { f.autoMovedText = "a"; f.switchingText = "Switching to Rome"; }),
       "You\u2019re protected", "Switching to Rome", Hint::detail},
      {"other VPN connected", with(state(Kind::connected), [](Facts& f) { f.anotherVPN = true; f.switchingText = "x"; }),
       "Not protected", "", Hint::otherVpn},
      {"other VPN while connecting", with(state(Kind::connecting), [](Facts& f) { f.anotherVPN = true; }), "Connecting",
       "<Connecting securely\u2026>", Hint::otherVpn},
      {"disconnecting", state(Kind::disconnecting), "Disconnecting", "", Hint::none},
      {"failed", state(TunnelState::failed("Handshake failed", false)), "Connection failed", "Handshake failed", Hint::detail},
      {"other VPN never over a failure", with(state(TunnelState::failed("Handshake failed", false)), [](Facts& f) { f.anotherVPN = true; }),
       "Connection failed", "Handshake failed", Hint::detail},
      {"unreachable, no fallback", state(TunnelState::failed("Server unreachable", true)), "Connection failed",
       "<Server unreachable> <Try Wi\u2011Fi or mobile data instead.>", Hint::detail},
      {"unreachable with fallback", with(state(TunnelState::failed("Server unreachable", true)), [](Facts& f) { f.fallbackServer = server("de1", "DE"); }),
       "Connection failed", "Server unreachable", Hint::detail},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since all three checks below share the same source lines
    // for every row.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConnectStatus::title(c.facts), c.title);
    EXPECT_EQ(ConnectStatus::detail(c.facts, marked), c.detail);
    EXPECT_EQ(ConnectStatus::hint(c.facts), c.hint);
  }
}

TEST(ConnectStatusRules, OfferedLocationAndItsText) {
  Facts unreachable = state(TunnelState::failed("x", true));
  unreachable.fallbackServer = server("de1", "DE");
  unreachable.tryInsteadServer = server("fr1", "FR");
  // A copy that keeps both servers and clears just the unreachable flag. The expected empty result
  // then proves that the flag decides, not a lack of servers to offer.
  Facts plainFailure = unreachable;
  plainFailure.shown.unreachable = false;
  Facts connecting = state(Kind::connecting);
  connecting.tryInsteadServer = server("fr1", "FR");
  connecting.fallbackServer = server("de1", "DE");
  // Copied from the connecting facts, with both servers still set, so only the tunnel kind differs
  // between a row that offers fr1 and one that offers nothing.
  Facts reasserting = connecting;
  reasserting.shown = TunnelState::of(Kind::reasserting);
  struct Case {
    const char* what;
    Facts facts;
    std::optional<std::string> id;
  } const cases[] = {
      {"unreachable: the fallback", unreachable, "de1"},
      {"other failure: none", plainFailure, std::nullopt},
      {"connecting: the suggestion", connecting, "fr1"},
      {"reasserting: none", reasserting, std::nullopt},
      {"connected: none", state(Kind::connected), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto offered = ConnectStatus::offered(c.facts);
    // Reduces the offer to an optional id, so a missing offer, an unwanted one and the wrong
    // server all fail in this one comparison.
    EXPECT_EQ(offered ? std::optional(offered->id) : std::nullopt, c.id);
  }
  // The template is looked up whole, and the country's name fills its place wherever a translation
  // puts it.
  EXPECT_EQ(ConnectStatus::offerText(server("de1", "DE"), same), "Try Germany");
  // This lookup ignores its key and returns a template that starts with the place marker. Code
  // that appended the country to a translated "Try" would pass the check above and fail here.
  EXPECT_EQ(ConnectStatus::offerText(server("de1", "DE"), [](std::string_view) { return std::string("{0} – essayer"); }),
            "Germany – essayer");
}

// Fractions are cut off, not rounded: 59.9 stays at 59 seconds, and 3723.999 is 1 hour, 2 minutes
// and 3 seconds. Negative values and NaN read as zero. Hours grow past two digits, so 360000
// seconds gives 100:00:00.
TEST(ConnectionDurationRules, HoursAreNotWrapped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double seconds;
    const char* text;
  } const cases[] = {
      {0, "00:00:00"},         {59, "00:00:59"},       {59.9, "00:00:59"},      {3599, "00:59:59"},
      {3600, "01:00:00"},      {86400, "24:00:00"},    {360000, "100:00:00"},   {-5, "00:00:00"},
      {-0.5, "00:00:00"},      {nan, "00:00:00"},      {-INFINITY, "00:00:00"}, {3723.999, "01:02:03"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionDuration::text(c.seconds), c.text) << c.seconds;
  // Beyond a 64-bit count: still a count, not a negative or wrapped one.
  EXPECT_EQ(ConnectionDuration::text(1e30).front(), '2');
  // Infinity ends at the same ceiling as any huge finite value. The leading 2 checked above fits
  // the largest signed 64-bit count of seconds: 9223372036854775807 / 3600 is 2562047788015215
  // whole hours.
  EXPECT_EQ(ConnectionDuration::text(INFINITY), ConnectionDuration::text(1e30));
}

// Both limits are inclusive: 760 wide is already the wide layout, and 560 high already gets the
// 210 orb. One unit less height gives 168. In the narrow layout height plays no part, so 700 by
// 900 still gets 160.
TEST(DashboardLayoutRules, WidthAndHeightPickTheLayoutAndOrb) {
  struct Case {
    double width, height;
    bool wide;
    double orb;
  } const cases[] = {
      {760, 600, true, 210}, {759, 600, false, 160}, {760, 560, true, 210},
      {760, 559, true, 168}, {700, 900, false, 160}, {1200, 400, true, 168},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DashboardLayout::wide(c.width), c.wide) << c.width;
    EXPECT_EQ(DashboardLayout::orbDiameter(c.width, c.height), c.orb) << c.width << "x" << c.height;
  }
}

// The rate is the difference over the elapsed seconds, with the time raised to at least 0.2: 1000
// bytes in 0.1 s count as 1000 / 0.2 = 5000. Zero and negative times take the same floor, which
// also rules out a division by zero. The last row's difference does not fit a signed 64-bit
// integer, so a plain signed subtraction would overflow there.
TEST(RateRules, DeltasOverElapsedWithAFloor) {
  struct Case {
    std::int64_t before, after;
    double elapsed, rate;
  } const cases[] = {
      {0, 1000, 1.0, 1000},    {1000, 3000, 2.0, 1000}, {0, 1000, 0.1, 5000},  // 0.2 s floor
      {0, 1000, 0.0, 5000},    {0, 1000, -3.0, 5000},   {5000, 1000, 1.0, 0},  // went backwards
      {7, 7, 1.0, 0},          {INT64_MIN, INT64_MAX, 1.0, 18446744073709551615.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RateSampler::rate(c.before, c.after, c.elapsed), c.rate) << c.before << "→" << c.after;
  }
}

TEST(RateRules, SamplerSkipsMissedReadingsAndWidensTheInterval) {
  using namespace std::chrono_literals;
  RateSampler s;
  // The epoch serves as a start because the sampler's results here depend on differences between
  // times, not on the date.
  const RateSampler::WallTime t0{};
  s.take(std::nullopt, t0);
  EXPECT_FALSE(s.totals());
  s.take(RateSampler::Counters{1000, 100}, t0);
  EXPECT_FALSE(s.rx());  // one reading: no rate yet
  EXPECT_EQ(s.totals()->rx, 1000);
  s.take(std::nullopt, t0 + 1s);  // missed: nothing changes
  EXPECT_FALSE(s.rx());
  // The missed reading did not move the starting point, so the interval runs from t0: (5000 -
  // 1000) / 2 = 2000 and (300 - 100) / 2 = 100. Counting from the missed reading would double both
  // rates.
  s.take(RateSampler::Counters{5000, 300}, t0 + 2s);
  EXPECT_DOUBLE_EQ(*s.rx(), 2000);
  EXPECT_DOUBLE_EQ(*s.tx(), 100);
  // The two directions are judged separately: received bytes fell from 5000 to 10 and give 0,
  // while sent bytes still rose by 100 in one second. The low reading becomes the new base for the
  // next step.
  s.take(RateSampler::Counters{10, 400}, t0 + 3s);  // restarted tunnel
  EXPECT_DOUBLE_EQ(*s.rx(), 0);
  EXPECT_DOUBLE_EQ(*s.tx(), 100);
  // The time is ten seconds before the previous reading, so the floor applies: (1010 - 10) / 0.2 =
  // 5000.
  s.take(RateSampler::Counters{1010, 400}, t0 + 3s - 10s);  // clock set back: 0.2 s
  EXPECT_DOUBLE_EQ(*s.rx(), 5000);
  s.reset();
  EXPECT_FALSE(s.rx());
  EXPECT_FALSE(s.totals());
}

// Runs the real sampling loop against a virtual clock and a scripted provider. A test sets the
// answer, its delay and the on flag, calls start, then moves the clock; no real time passes. The
// members are declared in order of dependence: the clock needs the io context, and the sampler
// reference needs the shared pointer.
struct SamplerLoop : ::testing::Test {
  boost::asio::io_context io;
  VirtualClock clock{io};
  std::shared_ptr<RateSampler> shared = std::make_shared<RateSampler>();
  RateSampler& sampler = *shared;
  // What the provider returns; empty stands for a reading that got no answer. It is read after the
  // delay, so a change made while a read is waiting still reaches that read.
  std::optional<RateSampler::Counters> answer;
  std::chrono::milliseconds answerDelay{0};
  bool on = true;
  // Counted when a read begins, before its delay, so a read still under way is included.
  int reads = 0;
  // Counts the loop's change callbacks, which lets a test notice a write even when the values
  // would look the same.
  int changes = 0;
  boost::asio::cancellation_signal stop;
  // The loop ends quietly when stopped; anything else it throws fails the test.
  std::exception_ptr failure;
  // The check sits in the destructor because the loop may end at any point of a test. An empty
  // failure means that the loop returned normally or had not finished. EXPECT is used since
  // GoogleTest's ASSERT macros cannot be used in a destructor.
  ~SamplerLoop() override {
    if (!failure) return;
    try {
      // An exception_ptr can't be inspected directly; rethrowing it is the way to sort it by type.
      std::rethrow_exception(failure);
    } catch (const boost::system::system_error& e) {
      EXPECT_EQ(e.code(), boost::asio::error::operation_aborted) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the sampler threw: " << e.what();
    }
  }

  // Spawning only queues the coroutine on the io context. Running until idle afterwards carries it
  // to its first wait, so with no answer delay the first reading is complete when this returns.
  void start() {
    boost::asio::co_spawn(
        io,
        RateSampler::run(
            shared, clock, [this] { return on; },
            [this]() -> boost::asio::awaitable<std::optional<RateSampler::Counters>> {
              ++reads;
              // Sleeps on the virtual clock, so the answer arrives only when the test advances
              // time. With no delay the read finishes without suspending.
              if (answerDelay.count() > 0) co_await clock.sleep(answerDelay);
              co_return answer;
            },
            [this] { ++changes; }),
        boost::asio::bind_cancellation_slot(stop.slot(), [this](std::exception_ptr e) { failure = e; }));
    clock.runUntilIdle();
  }
};

TEST_F(SamplerLoop, OffAsksNothingAndShowsNothing) {
  on = false;
  answer = RateSampler::Counters{1, 1};
  start();
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(reads, 0);
  EXPECT_FALSE(sampler.rx());
  // With no timer left, nothing would wake the loop later; the sampler isn't polling the flag in
  // the background.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SamplerLoop, AViewThatGoesRightAfterStartingLeavesNothingBehind) {
  answer = RateSampler::Counters{1, 1};
  // As a view does when it goes right after starting its sampling: the task is cancelled and the
  // view's hold on the sampler is gone before the task first ran.
  auto mine = std::make_shared<RateSampler>();
  // Observes the sampler without owning it. It expires once the coroutine has given up the pointer
  // moved into it, as no other owner exists.
  std::weak_ptr<RateSampler> watch = mine;
  // The on callback is constantly true here, so the cancellation is the one thing that can end
  // this run.
  auto task = TaskHandle<void>::spawn(
      io.get_executor(),
      RateSampler::run(
          std::move(mine), clock, [] { return true; },
          [this]() -> boost::asio::awaitable<std::optional<RateSampler::Counters>> {
            ++reads;
            co_return answer;
          },
          [this] { ++changes; }));
  // Nothing has run the io context since the spawn, so this cancels a task whose body has not
  // begun.
  task.cancel();
  clock.runUntilIdle();
  // Time for several more rounds: a loop that had survived would show up as further readings.
  clock.advance(std::chrono::seconds(5));
  EXPECT_TRUE(task.done());
  EXPECT_LE(reads, 1) << "no reading after the cancellation landed";
  EXPECT_TRUE(watch.expired()) << "the run let go of the sampler";
}

TEST_F(SamplerLoop, RatesFromTheSecondReadingOncePerSecond) {
  using namespace std::chrono_literals;
  answer = RateSampler::Counters{0, 0};
  start();
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(sampler.rx());
  answer = RateSampler::Counters{2048, 1024};
  clock.advance(1s);
  EXPECT_EQ(reads, 2);
  EXPECT_DOUBLE_EQ(*sampler.rx(), 2048);
  EXPECT_DOUBLE_EQ(*sampler.tx(), 1024);
  // Clears the answer rather than the sampler, so the next read comes back empty.
  answer.reset();  // no answer: the last rates stay
  clock.advance(1s);
  EXPECT_DOUBLE_EQ(*sampler.rx(), 2048);
  // Received: (6144 - 2048) / 2 = 2048, the same as the old rate. The sent rate dropping from 1024
  // to 0 is what proves that the rates were worked out anew.
  answer = RateSampler::Counters{6144, 1024};
  clock.advance(1s);  // two seconds since the last answered reading
  EXPECT_DOUBLE_EQ(*sampler.rx(), 2048);
  EXPECT_DOUBLE_EQ(*sampler.tx(), 0);
}

// The first answer comes at 0.3 s. The second read starts after a further second, at 1.3 s, and
// its answer is due at 1.6 s, so the cancellation falls between question and answer.
TEST_F(SamplerLoop, ACancelledRunWritesNothingAfterItsWait) {
  using namespace std::chrono_literals;
  answer = RateSampler::Counters{0, 0};
  answerDelay = 300ms;
  start();
  clock.advance(300ms);
  // Differs from the first answer and would produce a rate, so a write after the cancellation
  // could not go unnoticed.
  answer = RateSampler::Counters{1000, 1000};
  clock.advance(1s);  // the second read is under way
  EXPECT_EQ(reads, 2);
  const int before = changes;
  // The view moved on (the tunnel went off) while the provider answered: nothing more is written.
  stop.emit(boost::asio::cancellation_type::terminal);
  // Reaches the moment the answer was due; the longer step after it would reveal another round.
  clock.advance(300ms);
  clock.advance(5s);
  EXPECT_EQ(changes, before);
  EXPECT_FALSE(sampler.rx());
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Every item gets the same country, so id, selection, down flag and latency are all that the
// ranking tests vary.
WideLocations::Item item(std::string id, bool selected = false, bool down = false) {
  WideLocations::Item i;
  i.id = std::move(id);
  i.country = "DE";
  i.selected = selected;
  i.down = down;
  return i;
}

std::vector<std::string> ids(const std::vector<WideLocations::Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

TEST(QuickLocationRules, RankingDropsDownItemsAndPutsUnmeasuredLast) {
  std::map<std::string, std::int64_t> ms{{"b", 90}, {"c", 20}, {"e", 20}, {"s", 1}};
  // An id without an entry gives an empty result, meaning not measured, which is different from a
  // latency of 0.
  auto latency = [&](const std::string& id) -> std::optional<std::int64_t> {
    auto it = ms.find(id);
    return it == ms.end() ? std::nullopt : std::optional(it->second);
  };
  // Each item has a role: "c" and "e" tie at 20, "b" is slower, "a" and "f" are unmeasured, and
  // "d" is down. The selected "s" goes to the chosen list although its latency of 1 would put it
  // first.
  auto r = QuickLocationOrder::rank({item("a"), item("b"), item("c"), item("d", false, true), item("e"),
                                     item("s", true), item("f")},
                                    latency);
  EXPECT_EQ(ids(r.chosen), (std::vector<std::string>{"s"}));
  EXPECT_EQ(ids(r.rest), (std::vector<std::string>{"c", "e", "b", "a", "f"}));  // ties keep item order
  EXPECT_FALSE(r.allRanked);
  // With nothing left to rank besides the selection, the list counts as fully ranked.
  EXPECT_TRUE(QuickLocationOrder::rank({item("s", true)}, latency).allRanked);
  // A selected location that is down is neither chosen nor ranked.
  EXPECT_TRUE(QuickLocationOrder::rank({item("s", true, true)}, latency).chosen.empty());
}

// One order object lives through the whole sequence, so each step starts from the state the
// previous one left; moving or removing a step changes what the later ones prove. Four rows are
// shown: the selection and three others.
TEST(QuickLocationRules, OrderAsASequenceOfRedraws) {
  std::map<std::string, std::int64_t> ms;
  auto latency = [&](const std::string& id) -> std::optional<std::int64_t> {
    auto it = ms.find(id);
    return it == ms.end() ? std::nullopt : std::optional(it->second);
  };
  std::vector<WideLocations::Item> items{item("s", true), item("a"), item("b"), item("c"), item("d"), item("e")};
  std::optional<std::string> selected = "s";
  QuickLocationOrder order;
  // Follows one redraw: rank, then update, then rows. The update comes before the rows because it
  // decides whether they follow the live ranking or the frozen one.
  auto redraw = [&] {
    auto r = QuickLocationOrder::rank(items, latency);
    order.update(selected, r);
    return ids(order.rows(selected, r));
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(redraw(), (V{"s", "a", "b", "c"}));  // no latencies: item order
  ms = {{"a", 50}, {"b", 40}, {"c", 30}, {"d", 20}};
  EXPECT_EQ(redraw(), (V{"s", "d", "c", "b"}));  // live while one is missing
  EXPECT_FALSE(order.frozen());
  ms["e"] = 10;
  EXPECT_EQ(redraw(), (V{"s", "e", "d", "c"}));  // all ranked: frozen from here
  // Reverses the latencies. A live ranking would now show "a", "b", "c" after the selection, so
  // unchanged rows prove the freeze.
  ms = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}};
  EXPECT_EQ(redraw(), (V{"s", "e", "d", "c"}));
  items.push_back(item("n"));  // a newcomer comes after the frozen order
  // Measured and fastest, so a live ranking would put "n" first among the rest.
  ms["n"] = 0;
  EXPECT_EQ(redraw(), (V{"s", "e", "d", "c"}));
  // "b" moves up into the free row, so the frozen order must hold more than the three rows on
  // screen: it goes on with "c", "b" and "a".
  items[4].down = true;  // "d" goes offline: it drops out
  EXPECT_EQ(redraw(), (V{"s", "e", "c", "b"}));
  // A new selection releases the order; with everything ranked it freezes again at once.
  items[0].selected = false;
  items[1].selected = true;
  selected = "a";
  // "s" is now an ordinary item and needs a latency, or the list would not be fully ranked and
  // could not freeze. Ranked now: n 0, b 2, c 3, s 4, e 5, with "d" still down.
  ms["s"] = 4;
  EXPECT_EQ(redraw(), (V{"a", "n", "b", "c"}));
  EXPECT_TRUE(order.frozen());
  // Would lift "s" to the second row if the order were live.
  ms["s"] = 0;
  EXPECT_EQ(redraw(), (V{"a", "n", "b", "c"}));
  // Leaving the list forgets the order: the next redraw ranks live, then freezes anew.
  order.release();
  // "s" and "n" now tie at 0, and "s" comes first because it stands earlier in the items.
  EXPECT_EQ(redraw(), (V{"a", "s", "n", "b"}));
}

// Each coordinate is doubled and rounded to a whole number, with halves going away from zero:
// 52.52 gives 105.04 and so 105, 0.75 gives 1.5 and so 2, and -179.75 gives -359.5 and so -360. A
// small negative such as -0.2 must give plain 0, or one cell would have two keys.
TEST(TrayMapRules, HalfDegreeCellKeys) {
  struct Case {
    double lat, lon;
    const char* key;
  } const cases[] = {
      {52.52, 13.40, "105,27"}, {0.25, -0.25, "1,-1"},  {-0.2, 0.2, "0,0"},  // no "-0"
      {-0.24, -0.1, "0,0"},     {-33.87, 151.21, "-68,302"}, {0.75, -179.75, "2,-360"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrayMapPlan::cellKey(c.lat, c.lon), c.key) << c.lat << "," << c.lon;
}

FleetServer placed(std::string id, std::string country, double lat, double lon, std::string name = "") {
  auto s = server(std::move(id), std::move(country), name.empty() ? "Place" : std::move(name));
  s.latitude = lat;
  s.longitude = lon;
  return s;
}

TEST(TrayMapRules, PinsPerCellSelectedAndRoute) {
  TrayMapPlan::Facts f;
  f.signedIn = true;
  // Both Berlin servers fall in cell 105,27: 52.53 doubles to 105.06 and 13.41 to 26.82.
  f.fleet = {placed("b1", "DE", 52.52, 13.40, "Berlin 1"), placed("b2", "DE", 52.53, 13.41, "Berlin 2"),
             placed("o1", "NO", 59.91, 10.75, "Oslo"), server("x1", "ZZ", "Nowhere-in-particular")};
  f.selectedServer = f.fleet[2];
  // Lower case on purpose: the first row below still has to recognise the German server as being
  // in the home country.
  f.homeCountry = "de";
  f.tunnel = TunnelState::of(Kind::connecting);

  auto pins = TrayMapPlan::pins(f);
  // ASSERT, because the lines below index into the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(pins.size(), 2u);  // the second Berlin server shares the first's cell; x1 has no place
  EXPECT_EQ(pins[0].id, "b1");
  EXPECT_EQ(pins[0].label, "Berlin 1");
  EXPECT_EQ(pins[0].point, WorldDots::shared().project(52.52, 13.40));
  EXPECT_EQ(pins[1].id, "o1");

  // The selected server stands for its cell.
  f.selectedServer = f.fleet[1];
  pins = TrayMapPlan::pins(f);
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0].id, "b2");
  EXPECT_EQ(TrayMapPlan::selectedPinId(f), "b2");

  struct Case {
    const char* what;
    std::optional<FleetServer> selected;
    std::optional<std::string> home;
    TunnelState tunnel;
    bool otherVpn;
    // A route needs a home that can be placed; without one there is none at all. The server end is
    // left out when the server is in the home country or has no place. Another VPN or a disconnect
    // keeps the route and both ends, and only turns the phase off.
    bool route, serverEnd;
    MapRoute::Phase phase;
  } const cases[] = {
      {"home country selected: home end only", f.fleet[1], "de", TunnelState::of(Kind::connected), false, true, false,
       MapRoute::Phase::connected},
      {"abroad, connecting", f.fleet[2], "DE", TunnelState::of(Kind::reasserting), false, true, true,
       MapRoute::Phase::connecting},
      {"another VPN: off", f.fleet[2], "DE", TunnelState::of(Kind::connected), true, true, true, MapRoute::Phase::off},
      {"disconnecting: off", f.fleet[2], "DE", TunnelState::of(Kind::disconnecting), false, true, true,
       MapRoute::Phase::off},
      {"selection without a place", f.fleet[3], "DE", TunnelState::of(Kind::connected), false, true, false,
       MapRoute::Phase::connected},
      {"no home", f.fleet[2], std::nullopt, TunnelState::of(Kind::connected), false, false, false, MapRoute::Phase::off},
      {"unknown home", f.fleet[2], "QQ", TunnelState::of(Kind::connected), false, false, false, MapRoute::Phase::off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row changes its own copy, so no setting carries over to the next and the fleet stays as
    // built above.
    auto g = f;
    g.selectedServer = c.selected;
    g.homeCountry = c.home;
    g.tunnel = c.tunnel;
    g.anotherVPN = c.otherVpn;
    auto route = TrayMapPlan::route(g);
    ASSERT_EQ(route.has_value(), c.route);
    // Rows without a route stop here, so their serverEnd and phase columns are not compared.
    if (!route) continue;
    EXPECT_EQ(route->server.has_value(), c.serverEnd);
    EXPECT_EQ(route->phase, c.phase);
  }
}

TEST(TrayMapRules, PublicLocationsBeforeTheFleet) {
  TrayMapPlan::Facts f;
  // Being signed in isn't enough to switch to the fleet's pins: while the fleet is empty, the
  // public locations are still shown.
  f.signedIn = true;  // signed in, fleet still empty
  f.publicLocations = {PublicLocation{"Berlin", "Germany", "", "online"}, PublicLocation{"Paris", "France", "", "online"},
                       PublicLocation{"Berlin", "Germany", "", "online"}};
  auto pins = TrayMapPlan::pins(f);
  // The repeated Berlin entry keeps its own pin, even though both get the same id, made of country
  // and city.
  ASSERT_EQ(pins.size(), 3u);  // no grouping
  EXPECT_EQ(pins[0].id, "Germany/Berlin");
  EXPECT_EQ(pins[1].label, "Paris");
  // No server is selected, so the first public location stands in as the selected pin; with the
  // list cleared there is none.
  EXPECT_EQ(TrayMapPlan::selectedPinId(f), "Germany/Berlin");
  f.publicLocations.clear();
  EXPECT_FALSE(TrayMapPlan::selectedPinId(f));
}

}  // namespace
}  // namespace connectRulesTest
}  // namespace wren::ui
