// The sign-in screens' rules as tables: the button states, the page's words and keys, the pins, the
// phone measures and the legal links.
#include "app/signin/SignInScreens.h"

#include <gtest/gtest.h>

#include "core/records/PublicLocation.h"

namespace wren::signinscreens {
namespace signInScreensTest {
namespace {

TEST(SignInScreens, ButtonsInEachStateOfTheFlow) {
  struct Case {
    const char* state;
    bool busy, pending;
    std::optional<std::string> failure;
    // In these rows the first flag is true only when neither busy nor pending is set, the second
    // follows busy and the last follows pending. Busy and pending together therefore give false,
    // true and true.
    Buttons look;
  } cases[] = {
      {"idle", false, false, std::nullopt, {true, false, std::nullopt, false}},
      {"idle after a failure", false, false, "Sign-in was declined in the browser.",
       {true, false, "Sign-in was declined in the browser.", false}},
      {"starting", true, false, std::nullopt, {false, true, std::nullopt, false}},
      {"waiting", false, true, std::nullopt, {false, false, std::nullopt, true}},
      {"busy with something else while waiting", true, true, std::nullopt, {false, true, std::nullopt, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(buttons(c.busy, c.pending, c.failure), c.look) << c.state;
}

TEST(SignInScreens, WordsTitlesAndEscape) {
  EXPECT_EQ(words(std::nullopt), (Words{"Privacy without the noise.", "No browsing activity logs."}));
  EXPECT_EQ(words("Sign in to connect"),
            (Words{"Sign in to connect", "Signing in keeps your devices with your account."}));
  EXPECT_EQ(words("Sign in"), (Words{"Sign in", "Your plan and devices follow your account."}));
  EXPECT_EQ(pageTitle(false), "Sign in");
  EXPECT_EQ(pageTitle(true), "Sign in to connect");

  // Pending outranks closeable: while a sign-in waits, Escape cancels it whether or not the page
  // could be closed.
  struct Key {
    bool pending, closeable;
    Escape does;
  } keys[] = {{true, true, Escape::cancelSignIn},
              {true, false, Escape::cancelSignIn},
              {false, true, Escape::close},
              {false, false, Escape::nothing}};
  for (auto k : keys) EXPECT_EQ(escape(k.pending, k.closeable), k.does);
}

TEST(SignInScreens, Measures) {
  struct Row {
    double in, out;
  };
  // The rows fit the width less 48, held between 0 and 400: 400 gives 352, 448 just reaches the
  // cap, 500 stays at it, and 10 would go negative and gives 0.
  for (auto r : {Row{500, 400}, Row{400, 352}, Row{448, 400}, Row{10, 0}}) EXPECT_DOUBLE_EQ(panelWidth(r.in), r.out);
  // The rows fit three tenths of the input, held between 96 and 248: 500 gives 150, while 200
  // would give 60 and 1000 would give 300.
  for (auto r : {Row{200, 96}, Row{1000, 248}, Row{500, 150}}) EXPECT_DOUBLE_EQ(heroHeight(r.in), r.out);
  // These fit 4% of the input with a cap of 32: 200 gives 8, 800 reaches the cap and 2000 stays
  // there.
  for (auto r : {Row{200, 8}, Row{800, 32}, Row{2000, 32}}) EXPECT_DOUBLE_EQ(heroGap(r.in), r.out);
  // 600 itself already counts as wide, so the comparison must stay strict.
  EXPECT_TRUE(phoneLayout(599.5));
  EXPECT_FALSE(phoneLayout(600));
}

TEST(SignInScreens, PinsOnlyForKnownPlaces) {
  std::vector<PublicLocation> places = {{"Vilnius", "LT", "", "online"},
                                        {"Nowhere City", "Atlantis", "", "online"},
                                        {"Unknown Town", "Germany", "", "online"}};
  auto got = pins(places);
  // Of three places, the one whose city and country are both unknown is dropped rather than pinned
  // somewhere arbitrary. The assertion stops the test before the indexing below.
  ASSERT_EQ(got.size(), 2u);
  // The id keeps the country as it was given, a code here and a full name in the next pin.
  EXPECT_EQ(got[0].id, "LT/Vilnius");
  EXPECT_EQ(got[1].id, "Germany/Unknown Town") << "a city the table lacks falls back to its country";
  // Both coordinates must fall strictly between 0 and 1, which also rules out a fallback to a
  // corner.
  for (const auto& p : got) {
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, 1);
    EXPECT_GT(p.y, 0);
    EXPECT_LT(p.y, 1);
  }
  EXPECT_TRUE(pins({}).empty());
}

TEST(SignInScreens, LegalLinksOnTheSiteHost) {
  // The host is an argument, so the links are checked apart from what siteHost() returns.
  EXPECT_EQ(legalLinks("wren.test"), (LegalLinks{"https://wren.test/terms", "https://wren.test/privacy"}));
  EXPECT_EQ(siteHost(), "wren.test");
}

}  // namespace
}  // namespace signInScreensTest
}  // namespace wren::signinscreens
