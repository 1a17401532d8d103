#pragma once
// A keychain over a private file store, and times as Unix seconds, for the tunnel-side records.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "support/TempDir.h"

namespace wren::test {

class KeychainTest : public ::testing::Test {
 protected:
  TempDir dir;
  Keychain keychain{"wren-test",
                    std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};

  /// A wall-clock instant `s` Unix seconds (with fractions) after 1970.
  static std::chrono::system_clock::time_point at(double s) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(s)));
  }
  void put(Keychain::Key key, const std::string& text) {
    keychain.set(std::optional<std::string>(text), key);
  }
  std::optional<std::string> item(Keychain::Key key) const { return keychain.string(key); }
};

}  // namespace wren::test
