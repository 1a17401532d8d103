#include "core/icons/SvgPathText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <cmath>
#include <thread>

namespace wren {
namespace svgPathTextTest {
namespace {

using Op = SvgPath::Op;
using P = SvgPath::Point;

struct Seg {
  Op op;
  std::vector<P> pts;
};

SvgPath build(const std::vector<Seg>& segs) {
  SvgPath p;
  for (const auto& s : segs) {
    SvgPath::Element e{s.op, {}};
    for (std::size_t i = 0; i < s.pts.size(); ++i) e.p[i] = s.pts[i];
    p.elements.push_back(e);
  }
  return p;
}

struct Case {
  const char* text;
  std::vector<Seg> expected;
  bool complete;
};

TEST(SvgPathText, PathTexts) {
  const Case cases[] = {
      {"", {}, true},
      {"10 10 L 5 5", {}, false},  // starts with a number
      {"M10 20 30 40", {{Op::move, {{10, 20}}}, {Op::line, {{30, 40}}}}, true},
      {"m10 20 30 40", {{Op::move, {{10, 20}}}, {Op::line, {{40, 60}}}}, true},
      {"M0 0 L10 0 Z 5 5", {{Op::move, {{0, 0}}}, {Op::line, {{10, 0}}}, {Op::close, {}}}, false},
      {"M0,0 l10-5", {{Op::move, {{0, 0}}}, {Op::line, {{10, -5}}}}, true},
      {"M0 0 L1.5.5", {{Op::move, {{0, 0}}}, {Op::line, {{1.5, 0.5}}}}, true},
      {"M0 0 L1e2 0", {{Op::move, {{0, 0}}}, {Op::line, {{100, 0}}}}, true},
      {"M0 0 L1E+2,-.5e-1", {{Op::move, {{0, 0}}}, {Op::line, {{100, -0.05}}}}, true},
      {"M0 0 L1e 0", {{Op::move, {{0, 0}}}}, false},
      {"M0 0 L5. .5", {{Op::move, {{0, 0}}}, {Op::line, {{5, 0.5}}}}, true},
      {"M0 0 L- 5", {{Op::move, {{0, 0}}}}, false},
      {"M0 0 L. 5", {{Op::move, {{0, 0}}}}, false},
      {"M0 0 L+3 +4", {{Op::move, {{0, 0}}}, {Op::line, {{3, 4}}}}, true},
      {"M 0 0 ,, L\t1\r\n2", {{Op::move, {{0, 0}}}, {Op::line, {{1, 2}}}}, true},
      {"M0 0\fL1 2", {{Op::move, {{0, 0}}}}, false},  // a form feed is no separator
      {"M0 0 X1 2", {{Op::move, {{0, 0}}}}, false},
      {"M1 2 H5 h1 V7 v-2", {{Op::move, {{1, 2}}}, {Op::line, {{5, 2}}}, {Op::line, {{6, 2}}},
                            {Op::line, {{6, 7}}}, {Op::line, {{6, 5}}}}, true},
      {"M0 0 Q10 0 10 10 T20 20", {{Op::move, {{0, 0}}}, {Op::quad, {{10, 0}, {10, 10}}}, {Op::quad, {{10, 20}, {20, 20}}}}, true},
      {"M0 0 L10 0 T20 20", {{Op::move, {{0, 0}}}, {Op::line, {{10, 0}}}, {Op::quad, {{10, 0}, {20, 20}}}}, true},
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0",
       {{Op::move, {{0, 0}}}, {Op::cubic, {{0, 10}, {10, 10}, {10, 0}}}, {Op::cubic, {{10, -10}, {20, -10}, {20, 0}}}}, true},
      {"M0 0 Q5 5 10 0 S20 5 20 0",  // S after Q: first control is the current point
       {{Op::move, {{0, 0}}}, {Op::quad, {{5, 5}, {10, 0}}}, {Op::cubic, {{10, 0}, {20, 5}, {20, 0}}}}, true},
      {"M5 5 c1 1 2 2 3 3 s1 1 2 2",  // all points of one relative command from the same origin
       {{Op::move, {{5, 5}}}, {Op::cubic, {{6, 6}, {7, 7}, {8, 8}}}, {Op::cubic, {{9, 9}, {9, 9}, {10, 10}}}}, true},
      {"M0 0 C1 2 3 4", {{Op::move, {{0, 0}}}}, false},  // numbers missing
      {"M0 0 L10 10 M20 20 z l1 1", {{Op::move, {{0, 0}}}, {Op::line, {{10, 10}}}, {Op::move, {{20, 20}}},
                                    {Op::close, {}}, {Op::line, {{21, 21}}}}, true},
      {"M0 0 A5 5 0 0 1 0 0", {{Op::move, {{0, 0}}}}, true},                      // end equals start
      {"M0 0 A0 5 0 0 1 10 0", {{Op::move, {{0, 0}}}, {Op::line, {{10, 0}}}}, true},  // zero radius
      {"M0 0 A10 10 0 2 1 20 0", {{Op::move, {{0, 0}}}}, false},                  // flag 2
      // Numbers that are not finite end the parse at the arc, before anything is drawn from them.
      {"M0 0 A1e999 10 0 0 1 20 0", {{Op::move, {{0, 0}}}}, false},
      {"M0 0 A10 10 1e999 0 1 20 0", {{Op::move, {{0, 0}}}}, false},
      {"M0 0 A10 10 0 0 1 1e999 0", {{Op::move, {{0, 0}}}}, false},
      {"M1e999 0 A10 10 0 0 1 20 0", {{Op::move, {{INFINITY, 0}}}}, false},
  };
  for (const auto& c : cases) {
    auto r = SvgPathText::parse(c.text);
    EXPECT_EQ(r.path, build(c.expected)) << c.text;
    EXPECT_EQ(r.complete, c.complete) << c.text;
  }
}

void expectNear(P a, P b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

// Beyond the range of a double a number reads as the C conversion reads it: by its magnitude, not by
// the sign of its exponent.
TEST(SvgPathText, NumbersBeyondDoubleRangeFollowTheCConversion) {
  const std::string zeros(400, '0');
  const struct {
    std::string number;
    double x;
  } cases[] = {
      {"0." + zeros + "1", 0.0},                                       // a long fraction underflows
      {"1" + zeros + "e-10", std::numeric_limits<double>::infinity()},  // a long mantissa overflows
      {"1e-999", 0.0},
      {"-1e999", -std::numeric_limits<double>::infinity()},
      {"1" + zeros + "e-395", 1e5},  // in range once the exponent applies
  };
  for (const auto& c : cases) {
    auto r = SvgPathText::parse("M0 0 L" + c.number + " 7");
    ASSERT_EQ(r.path.elements.size(), 2u) << c.number.size();
    EXPECT_EQ(r.path.elements[1].p[0].x, c.x) << c.number.substr(0, 8);
    EXPECT_EQ(r.path.elements[1].p[0].y, 7) << c.number.substr(0, 8);
  }
}

TEST(SvgPathText, HalfCircleArcIsTwoCubicsEndingExactly) {
  for (const char* text : {"M0 0 A10 10 0 0 1 20 0", "M0 0 A5 5 0 0 1 20 0", "M0 0 a10,10,0,0,1,20,0", "M0 0 a10 10 0 0120 0"}) {
    auto r = SvgPathText::parse(text);
    ASSERT_TRUE(r.complete) << text;
    ASSERT_EQ(r.path.elements.size(), 3u) << text;
    const auto& a = r.path.elements[1];
    const auto& b = r.path.elements[2];
    ASSERT_EQ(a.op, Op::cubic);
    ASSERT_EQ(b.op, Op::cubic);
    EXPECT_EQ(b.p[2], (P{20, 0})) << text;  // exactly the end point
    // The sweep flag 1 draws through y = -10 (clockwise on screen): the middle point is the top.
    expectNear(a.p[2], {10, -10}, text);
    double h = 4.0 / 3.0 * std::tan(M_PI / 8);
    expectNear(a.p[0], {0, -10 * h}, text);
    expectNear(b.p[1], {20, -10 * h}, text);
  }
  auto large = SvgPathText::parse("M0 0 A10 10 0 1 0 0.001 0");  // nearly a full turn: four segments
  EXPECT_EQ(large.path.elements.size(), 5u);
}

TEST(SvgPathText, CacheKeepsOneEntryPerExactText) {
  std::size_t before = SvgPathText::cacheSize();
  const SvgPath& a = SvgPathText::path("M1 1 L2 2");
  const SvgPath& b = SvgPathText::path("M1 1 L2 2");
  EXPECT_EQ(&a, &b);
  SvgPathText::path("M1 1  L2 2");
  EXPECT_EQ(SvgPathText::cacheSize(), before + 2);
  EXPECT_EQ(SvgPathText::path("M0 0 L1e 0").elements.size(), 1u);  // a partial parse is cached too
}

TEST(SvgPathText, ConcurrentFirstRequestsAgree) {
  std::vector<std::thread> threads;
  std::vector<const SvgPath*> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { seen[i] = &SvgPathText::path("M3 3 C1 2 3 4 5 6 Z"); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(PhShape, ScalesByTheShorterSideFromTheTopLeftCorner) {
  PhShape shape{"M0 0 L256 256"};
  auto p = shape.path(100, 50, 48, 24);
  ASSERT_EQ(p.elements.size(), 2u);
  EXPECT_EQ(p.elements[0].p[0], (P{100, 50}));
  EXPECT_EQ(p.elements[1].p[0], (P{124, 74}));
}

}  // namespace
}  // namespace svgPathTextTest
}  // namespace wren
