/*
 * Reads the stored endpoint lists and their signer keys from the test data, and runs a list
 * through `BackupEndpoints::verify` at a fixed time, so the outcome does not depend on today's
 * date.
 */
#include "support/core/EndpointFixtures.h"

#include "platform/json/KeyTable.h"
#include "support/TempDir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wren::test {

std::string endpointFixture(const std::string& name) {
  // Binary mode keeps line endings as stored; a translated byte could break a signature over the
  // text.
  std::ifstream in(dataPath("endpoints/" + name), std::ios::binary);
  if (!in) throw std::runtime_error("no fixture " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

BackupEndpoints::KeyTable endpointFixtureKeys() {
  BackupEndpoints::KeyTable keys;
  json::parse(endpointFixture("keys.json"), [&](const json::Value& v) {
    for (const auto& [kid, key] : v.items()) keys[kid] = key.get<std::string>();
  });
  return keys;
}

BackupEndpoints::EndpointList endpointFixtureList(const std::string& name) {
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(endpointsIssued));
  return BackupEndpoints::verify(endpointFixture(name), at, 0, endpointFixtureKeys());
}

}  // namespace wren::test
