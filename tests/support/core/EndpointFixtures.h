#pragma once
// The signed endpoint lists of tests/data/endpoints (signed by an independent implementation under
// test keys of their own) for tests of the code that keeps and uses them.

#include "core/endpoints/BackupEndpoints.h"

#include <chrono>
#include <string>

namespace wren::test {

/// The fixtures' "issued_at" (also `VirtualClock`'s default wall start).
inline constexpr std::int64_t endpointsIssued = 1767225600;

/// The text of one fixture, exactly as stored.
std::string endpointFixture(const std::string& name);
/// The fixtures' signer keys ("k1", "k2").
BackupEndpoints::KeyTable endpointFixtureKeys();
/// A fixture verified at its issue time under the fixtures' keys.
BackupEndpoints::EndpointList endpointFixtureList(const std::string& name);

}  // namespace wren::test
