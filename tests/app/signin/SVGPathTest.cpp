// The mark's path reader: its tokeniser and parser, quirks included, and the mark itself.
#include "app/signin/SVGPath.h"

#include <gtest/gtest.h>

#include "app/signin/GoogleMark.h"

namespace wren {
namespace sVGPathTest {
namespace {

using Kind = SVGPath::Element::Kind;
using E = SVGPath::Element;
using P = SVGPath::Point;

E mv(double x, double y) { return {Kind::move, {x, y}, {}, {}}; }
E ln(double x, double y) { return {Kind::line, {x, y}, {}, {}}; }
E cu(P c1, P c2, P to) { return {Kind::cubic, to, c1, c2}; }
E cl(double x, double y) { return {Kind::close, {x, y}, {}, {}}; }

TEST(SVGPath, Tokenizer) {
  struct Case {
    const char* data;
    std::vector<std::string> tokens;
  } cases[] = {
      {"M0 0", {"M", "0", "0"}},
      {"10-5", {"10", "-5"}},
      {"1.5.5", {"1.5", ".5"}},
      {"1e3", {"1", "e", "3"}},
      {"M0,0L1 1", {"M", "0", "0", "L", "1", "1"}},
      {"0\n1", {"0\n1"}},
      {"0\tL", {"0\t", "L"}},
      {"+5+6", {"+5+6"}},
      {"--1", {"-", "-1"}},
      {"..5", {".", ".5"}},
      {"", {}},
      {"  ,, ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SVGPath::tokenize(c.data), c.tokens) << c.data;
}

TEST(SVGPath, Parser) {
  struct Case {
    const char* data;
    std::vector<E> path;
  } cases[] = {
      {"M0 0 10 0 10 10z", {mv(0, 0), ln(10, 0), ln(10, 10), cl(0, 0)}},
      {"m5 5l1 0", {mv(5, 5), ln(6, 5)}},
      {"m5 5 1 0", {mv(5, 5), ln(6, 5)}},
      {"M10-5", {mv(10, -5)}},
      {"M1.5.5", {mv(1.5, 0.5)}},
      {"M+2 3", {mv(2, 3)}},
      {"10 10", {mv(10, 10)}},
      // An exponent stops the path at the "e": the move never gets its y.
      {"M1e3 0", {}},
      // A number joined to a line break stops the path.
      {"M0 0\nL1 1", {}},
      {"M0 0L1 1\n", {mv(0, 0)}},
      {"M0 0+1 1", {}},
      {"M0 0 +1 1", {mv(0, 0), ln(1, 1)}},
      {"M0 0L1..5", {mv(0, 0), ln(1, 0.5)}},
      {"M1 1H5V7h-2v-1", {mv(1, 1), ln(5, 1), ln(5, 7), ln(3, 7), ln(3, 6)}},
      {"M0 0C1 2 3 4 5 6", {mv(0, 0), cu({1, 2}, {3, 4}, {5, 6})}},
      {"M1 1c1 1 2 2 3 3", {mv(1, 1), cu({2, 2}, {3, 3}, {4, 4})}},
      // A C with only five numbers left draws nothing more.
      {"M0 0C1 2 3 4 5", {mv(0, 0)}},
      {"M0 0C1 2 3 4 5 6 7 8 9 10 11", {mv(0, 0), cu({1, 2}, {3, 4}, {5, 6})}},
      // S after L takes the current point as its first control point; after C it reflects.
      {"M0 0L2 0S3 1 4 0", {mv(0, 0), ln(2, 0), cu({2, 0}, {3, 1}, {4, 0})}},
      {"M0 0C1 1 2 1 3 0S5 -1 6 0", {mv(0, 0), cu({1, 1}, {2, 1}, {3, 0}), cu({4, -1}, {5, -1}, {6, 0})}},
      {"M0 0C1 1 2 1 3 0s2-1 3 0", {mv(0, 0), cu({1, 1}, {2, 1}, {3, 0}), cu({4, -1}, {5, -1}, {6, 0})}},
      // After a close, S does not reflect, and the current point is the subpath's start.
      {"M1 1C1 2 2 2 3 1zs1 1 2 0", {mv(1, 1), cu({1, 2}, {2, 2}, {3, 1}), cl(1, 1), cu({1, 1}, {2, 2}, {3, 1})}},
      // Repetition (implicit), a number after Z, unknown commands.
      {"M0 0L1 1 2 2 3 3", {mv(0, 0), ln(1, 1), ln(2, 2), ln(3, 3)}},
      {"M0 0L1 1z5 5", {mv(0, 0), ln(1, 1), cl(0, 0)}},
      {"M0 0Q1 1 2 2L5 5", {mv(0, 0)}},
      {"M0 0A1 1 0 0 1 2 2", {mv(0, 0)}},
      {"M0 0L1 1M", {mv(0, 0), ln(1, 1)}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SVGPath(c.data).elements(), c.path) << c.data;
}

TEST(GoogleMark, EveryPieceParsesWholeAndStaysInItsBox) {
  const std::uint32_t colours[] = {0xEA4335, 0x4285F4, 0xFBBC05, 0x34A853};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& piece = GoogleMark::pieces()[i];
    EXPECT_EQ(piece.rgb, colours[i]);
    auto path = SVGPath(std::string(piece.data)).elements();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().kind, Kind::close) << "the whole data was read: " << piece.data;
    for (const auto& e : path) {
      for (auto p : {e.to, e.c1, e.c2}) {
        EXPECT_GE(p.x, -0.01);
        EXPECT_LE(p.x, 48.01);
        EXPECT_GE(p.y, -0.01);
        EXPECT_LE(p.y, 48.01);
      }
    }
  }
  struct Case {
    double w, h, side, scale;
  } cases[] = {{24, 40, 24, 0.5}, {96, 96, 96, 2}, {48, 12, 12, 0.25}, {0, 10, 0, 0}};
  for (const auto& c : cases) {
    auto p = GoogleMark::place(c.w, c.h);
    EXPECT_DOUBLE_EQ(p.side, c.side);
    EXPECT_DOUBLE_EQ(p.scale, c.scale);
  }
}

}  // namespace
}  // namespace sVGPathTest
}  // namespace wren
