#pragma once
// Helpers shared by the record tests: fixture text, and the checks every record's JSON must pass.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/json/Json.h"
#include "support/TempDir.h"

namespace wren::test {

inline std::string fixture(const std::string& relative) {
  std::ifstream in(dataPath("records/" + relative));
  EXPECT_TRUE(in) << relative;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// Every fixture file of one record's folder, by name without ".json".
inline std::vector<std::string> fixtureNames(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dataPath("records/" + folder)))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

/// Whether a written document holds a null anywhere.
inline bool holdsNull(const nlohmann::json& v) {
  if (v.is_null()) return true;
  if (v.is_structured())
    for (const auto& e : v)
      if (holdsNull(e)) return true;
  return false;
}

/// Reads a record from text, writes it, checks the text has no null, reads it again and compares.
/// Returns the written text.
template <class R>
std::string expectRoundTrip(const R& record) {
  std::string written = json::encode(record);
  auto doc = nlohmann::json::parse(written);
  EXPECT_FALSE(holdsNull(doc)) << written;
  EXPECT_EQ(json::decode<R>(written), record) << written;
  // Writing is a fixed point: the second write is byte for byte the first.
  EXPECT_EQ(json::encode(json::decode<R>(written)), written);
  return written;
}

/// One row of a reader table: `edit` turns the base record into the expected one; a row without
/// `edit` must fail to read, naming `failingPath` when one is given.
template <class R>
struct ReaderCase {
  std::string file;
  std::function<void(R&)> edit;
  std::string failingPath = "";
};

template <class R>
ReaderCase<R> failsAt(std::string file, std::string path = "") {
  return {std::move(file), nullptr, std::move(path)};
}

template <class R>
R readFixture(const std::string& folder, const std::string& name) {
  return json::decode<R>(fixture(folder + "/" + name + ".json"));
}

template <class R>
void runReaderTable(const std::string& folder, const R& base, const std::vector<ReaderCase<R>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(folder + "/" + c.file);
    if (!c.edit) {
      try {
        readFixture<R>(folder, c.file);
        ADD_FAILURE() << "read";
      } catch (const json::Error& e) {
        if (!c.failingPath.empty()) {
          EXPECT_EQ(e.path(), c.failingPath) << e.what();
        }
      }
      continue;
    }
    R want = base;
    c.edit(want);
    try {
      EXPECT_EQ(readFixture<R>(folder, c.file), want);
    } catch (const json::Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

/// Round-trips every fixture of the folder that reads; returns how many did.
template <class R>
int roundTripFolder(const std::string& folder) {
  int read = 0;
  for (const auto& name : fixtureNames(folder)) {
    SCOPED_TRACE(folder + "/" + name);
    std::optional<R> r;
    try {
      r = readFixture<R>(folder, name);
    } catch (const json::Error&) {
      continue;
    }
    ++read;
    expectRoundTrip(*r);
  }
  return read;
}

}  // namespace wren::test
