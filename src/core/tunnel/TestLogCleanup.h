#pragma once
// Removes the tunnel log files that test builds of the provider leave in the app group's shared
// container. On Linux the container is the directory named after the app group under
// $XDG_DATA_HOME (the same base as the keychain's file store); the app and the provider run as the
// same user and both reach it. Nothing is reported; a missing file or container is not an error.

#include <filesystem>
#include <optional>

namespace wren::TestLogCleanup {

/// The app group's container: `$XDG_DATA_HOME/<group>`, the group being the information file's
/// "WrenAppGroup" when it is a text, else "group." and the identifier prefix. Nothing when no
/// data directory is known.
std::optional<std::filesystem::path> container();

/// Removes "Library/tunnel.log", then "tunnel.log", inside `container` (not following links);
/// does nothing when the container does not exist.
void run(const std::filesystem::path& container);
/// The same for `container()`.
void run();

}  // namespace wren::TestLogCleanup
