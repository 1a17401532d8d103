// The road report body, checked against Debian's python3 building the same body from the same raw
// fields by its own reading of the rules and writing it with json.dumps(sort_keys=True,
// separators=(",", ":"), ensure_ascii=False); and the platform and version rules.

#include "core/telemetry/RoadReportPayload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/telemetry/RoadReport.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace wren::RoadReport {
namespace roadReportPayloadTest {
namespace {

// Builds each case's body from positional fields, then prints one body per line.
constexpr const char* oracle = R"PY(
import json, sys

def version(v):
    pieces = v.split(".")
    ok = 1 <= len(pieces) <= 4 and all(1 <= len(p) <= 4 and all(c in "0123456789" for c in p) for p in pieces)
    return v if ok else ""

def entry(r):
    road, ok, err, t, net, cc, h, n = r
    return {"road": road, "ok": ok, "err": err, "t": t, "net": net, "cc": cc, "h": h, "n": n}

def reach(r):
    loc, direct, final, port, net, cc, h, n = r
    o = {"loc": loc, "direct": direct, "final": final, "net": net, "cc": cc, "h": h, "n": n}
    if port is not None:
        o["port"] = port
    return o

def funnel(r):
    e, h, n = r
    return {"e": e, "h": h, "n": n}

def health(r):
    road, via, speed, rtt, net, cc, h, n = r
    o = {"road": road, "speed": speed, "net": net, "h": h, "n": n}
    for k, v in (("via", via), ("rtt", rtt), ("cc", cc)):
        if v is not None:
            o[k] = v
    return o

def tries(r):
    b, net, cc, h, n = r
    o = {"b": b, "net": net, "h": h, "n": n}
    if cc is not None:
        o["cc"] = cc
    return o

with open(sys.argv[1], encoding="utf-8") as f:
    cases = json.load(f)
out = []
for c in cases:
    body = {"p": c["p"], "v": version(c["v"]), "roads": [entry(r) for r in c["roads"][:60]]}
    for name, make, most in (("reach", reach, 30), ("funnel", funnel, 40), ("health", health, 60), ("tries", tries, 60)):
        if c[name]:
            body[name] = [make(r) for r in c[name][:most]]
    if c["rg"] is not None and 0 <= c["rg"] <= 9:
        body["rg"] = c["rg"]
    out.append(json.dumps(body, sort_keys=True, separators=(",", ":"), ensure_ascii=False))
sys.stdout.buffer.write("\n".join(out).encode("utf-8"))
)PY";

// One case's raw fields, declared in the order payload() takes them because batches() fills them
// by position in braces. p and v share a type, as do the optional strings in the records, so
// swapping two such fields still compiles and only mislabels the data.
struct Batch {
  std::string p, v;
  std::vector<Entry> roads;
  std::vector<Reach> reach;
  std::vector<Funnel> funnel;
  std::vector<Health> health;
  std::vector<Tries> tries;
  // nullopt and a value outside 0 to 9 both leave "rg" out of the body, while 0 is a real group
  // and is written.
  std::optional<std::int64_t> rg;
};

// An absent value becomes JSON null, which the script reads as None and leaves out of the body. An
// empty string stays "" and is written, so the two must not be merged.
nlohmann::json opt(const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(); }

// The raw fields as positional arrays: the oracle never sees this code's member names.
nlohmann::json fields(const Batch& b) {
  // rg and v go over unchecked, even when out of range, because the script applies the range and
  // version rules itself.
  nlohmann::json c = {{"p", b.p}, {"v", b.v}, {"rg", b.rg ? nlohmann::json(*b.rg) : nlohmann::json()}};
  // Starting from array() makes an empty list arrive as [] and not as null, which the script could
  // not slice.
  auto& roads = c["roads"] = nlohmann::json::array();
  // The order must match the unpacking in the script's entry(): road, ok, err, t, net, cc, h, n.
  // The same holds for the four lists below and their functions.
  for (const auto& e : b.roads) roads.push_back({e.road, e.ok, e.err, e.t, e.net, e.cc, e.h, e.n});
  auto& reach = c["reach"] = nlohmann::json::array();
  for (const auto& r : b.reach)
    reach.push_back({r.loc, r.direct, r.final, r.port ? nlohmann::json(*r.port) : nlohmann::json(), r.net, r.cc, r.h, r.n});
  auto& funnel = c["funnel"] = nlohmann::json::array();
  for (const auto& f : b.funnel) funnel.push_back({f.e, f.h, f.n});
  auto& health = c["health"] = nlohmann::json::array();
  for (const auto& x : b.health) health.push_back({x.road, opt(x.via), x.speed, opt(x.rtt), x.net, opt(x.cc), x.h, x.n});
  auto& tries = c["tries"] = nlohmann::json::array();
  for (const auto& t : b.tries) tries.push_back({t.b, t.net, opt(t.cc), t.h, t.n});
  return c;
}

// The test below takes the big batch as cases[2], so it has to stay third; new cases belong after
// it.
std::vector<Batch> batches() {
  std::vector<Batch> out;
  // "roads" is still written as an empty list here, while the other four lists vanish when empty.
  out.push_back({"linux", "1.4.2", {}, {}, {}, {}, {}, std::nullopt});  // the empty batch
  // Group 0 is the lower edge and must not be mistaken for no group. The empty cc is written too,
  // since a road entry has no optional members.
  out.push_back({"linux", "1.4.2", {{"api_cf", true, "", "lt1s", "wifi", "", 490896, 3}}, {}, {}, {}, {}, 0});

  // Every list past its cut, strings that need escaping or are not ASCII, extreme integers.
  Batch big{"macos_direct", "2026.1.0.17", {}, {}, {}, {}, {}, 9};
  // Line breaks and other control characters come out escaped, so each body stays on one line of
  // the script's output. Non-ASCII text stays as raw UTF-8 on both sides.
  const std::string odd[] = {"de", "", "\"q\"\\", "\x01\x1f\t\n", "é日本", "\xF0\x9F\x90\xA6", "\xE2\x80\xA8/\x7f", "<>&'"};
  // The hour falls by one a row, so keeping any rows but the first 60 would show: those run from
  // 490896 down to 490837. Every third row is a success with a time and no error; the others carry
  // an error and no time.
  for (int i = 0; i < 75; ++i)
    big.roads.push_back({i % 2 ? "vpn_udp" : "api_edge", i % 3 == 0, i % 3 ? "timeout" : "", i % 3 ? "" : "3to10s",
                         i % 4 ? "wifi" : "other", odd[i % 8], 490896 - i, 1 + i % 100});
  // Odd rows have a port, such as 51821 for i = 1; even rows have none and must lack the member.
  for (int i = 0; i < 35; ++i)
    big.reach.push_back({"de-" + std::to_string(i), "fail", i % 2 ? "direct" : "relay",
                         i % 2 ? std::optional<std::int64_t>(51820 + i) : std::nullopt, "wifi", odd[i % 8], 490896, 50});
  // The letters start again at i = 26, so "event_a" appears twice within the first 40 rows, and
  // both rows must be kept.
  for (int i = 0; i < 45; ++i) big.funnel.push_back({"event_" + std::string(1, char('a' + i % 26)), 490896 - i, i + 1});
  // Absence has periods 2, 3 and 5, so the first 30 rows hold all eight mixes of via, rtt and cc.
  // At i = 1 all three are present and via is the empty string, which must still be written.
  for (int i = 0; i < 65; ++i)
    big.health.push_back({"vpn_relay", i % 2 ? std::optional<std::string>(odd[i % 8]) : std::nullopt, "mid",
                          i % 3 ? std::optional<std::string>("lt300") : std::nullopt, "wifi",
                          i % 5 ? std::optional<std::string>(odd[i % 8]) : std::nullopt, 490896, 600});
  // The hour takes the two ends of the 64-bit range and must be written digit for digit; a detour
  // through double would turn the maximum into 9223372036854775808. The first row also has a count
  // of 0.
  for (int i = 0; i < 65; ++i)
    big.tries.push_back({"3-5", "other", i % 2 ? std::optional<std::string>("fr") : std::nullopt,
                         i % 2 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max(),
                         i});
  out.push_back(big);

  // Race groups and versions at and past their edges.
  const std::pair<std::optional<std::int64_t>, std::string> edges[] = {
      {9, "1"}, {10, "1.2.3.4.5"}, {-1, "1..2"}, {std::nullopt, "1.2a"}, {3, "12345"}, {4, ""}, {5, "0000.9999"}};
  // A bad group removes its member, but a bad version leaves "v" in place as an empty string. So
  // {10, "1.2.3.4.5"} gives "v":"" and no "rg", while {5, "0000.9999"} keeps both.
  for (const auto& [rg, v] : edges) {
    Batch b{"linux", v, {}, {}, {{"sign_in", 490896, 1}}, {}, {}, rg};
    out.push_back(b);
  }
  return out;
}

// All cases go to Python in one file and one run; line i of its output is then compared byte for
// byte with payload() for case i, so key order and escaping count too.
TEST(RoadReportPayloadTest, BodyEqualsSortedCompactJsonWrittenByPython) {
  const auto cases = batches();
  nlohmann::json input = nlohmann::json::array();
  for (const auto& b : cases) input.push_back(fields(b));
  test::TempDir dir;
  const auto file = dir.path() / "cases.json";
  // The dump is pure ASCII. The stream is a temporary that closes at the end of this statement, so
  // the file is complete before Python opens it.
  std::ofstream(file) << input.dump(-1, ' ', true);

  auto run = test::runProgram({"/usr/bin/python3", "-c", oracle, file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> expected;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  // The loop below indexes expected by case number, so a differing count has to stop the test
  // here.
  ASSERT_EQ(expected.size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& b = cases[i];
    const Bytes body = payload(b.p, b.v, b.roads, b.reach, b.funnel, b.health, b.tries, b.rg);
    EXPECT_EQ(asString(body), expected[i]) << "case " << i;
  }
  // The cuts and the members the oracle agreed on, spelled out for the big batch.
  const auto big = nlohmann::json::parse(asString(payload(cases[2].p, cases[2].v, cases[2].roads, cases[2].reach,
                                                          cases[2].funnel, cases[2].health, cases[2].tries, cases[2].rg)));
  // The batch went in with 75, 35, 45, 65 and 65 rows.
  EXPECT_EQ(big["roads"].size(), 60u);
  EXPECT_EQ(big["reach"].size(), 30u);
  EXPECT_EQ(big["funnel"].size(), 40u);
  EXPECT_EQ(big["health"].size(), 60u);
  EXPECT_EQ(big["tries"].size(), 60u);
  // A body written by hand, so the smallest form does not rest on the script alone.
  EXPECT_EQ(asString(payload("linux", "1.0", {}, {}, {}, {}, {}, std::nullopt)), R"({"p":"linux","roads":[],"v":"1.0"})");
}

// Names match exactly, letter case included, and an unknown one is reported as "other".
TEST(RoadReportPayloadTest, PlatformNames) {
  struct Case {
    std::string_view name;
    bool direct;
    std::string_view reported;
  };
  // A Linux client reports "linux" in either edition: only macOS has a direct-edition name.
  const Case cases[] = {{"macos", true, "macos_direct"},  {"macos", false, "macos"},      {"linux", true, "linux"},
                        {"linux", false, "linux"},         {"ios", true, "ios"},          {"android_tv", false, "android_tv"},
                        {"linux_direct", false, "other"},  {"linux_direct", true, "other"}, {"beos", false, "other"},
                        {"beos", true, "other"},           {"", true, "other"},           {"Linux", false, "other"}};
  for (const auto& c : cases) EXPECT_EQ(platform(c.name, c.direct), c.reported) << c.name << c.direct;
  // Every listed name must map to itself, or platform() and platforms() have drifted apart.
  for (const auto& p : platforms()) EXPECT_EQ(platform(p, false), p);
}

// A valid version is one to four pieces joined by dots, each of one to four ASCII digits. It is
// kept as text, so the zeros of "0001" survive; an invalid one becomes empty and is not shortened
// to its valid part.
TEST(RoadReportPayloadTest, VersionTexts) {
  const std::pair<std::string_view, bool> cases[] = {
      {"1", true},      {"1.2.3", true},     {"1.2.3.4", true}, {"9999.0.0001", true}, {"1.2.3.4.5", false},
      {"1..2", false},  {".1", false},       {"1.", false},     {"1.2a", false},       {"12345", false},
      {"", false},      {"1.2-beta", false}, {"١.٢", false},    {" 1.2", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(version(text), ok ? text : "") << text;
}

}  // namespace
}  // namespace roadReportPayloadTest
}  // namespace wren::RoadReport
