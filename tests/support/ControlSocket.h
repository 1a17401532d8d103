#pragma once
// One line to a test peer's Unix control socket and the one line it answers.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace wren::test {

/// Connects to `path`, sends `line` and a line feed, and reads one line back; each step waits at
/// most `limit`. Nothing when the peer could not be reached or did not answer a whole line.
std::optional<std::string> exchangeLine(const std::filesystem::path& path, const std::string& line,
                                        std::chrono::seconds limit = std::chrono::seconds(5));

}  // namespace wren::test
