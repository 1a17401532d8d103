#pragma once
// Helpers shared by the record tests: fixture text, and the checks every record's JSON must pass.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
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

}  // namespace wren::test
