#pragma once
// Runs a program from the tests (an independent implementation used as an oracle: openssl, Debian's
// python3, node) with an argument vector, never a shell line, and collects what it prints.

#include <chrono>
#include <string>
#include <vector>

namespace wren::test {

struct ProgramResult {
  int exitCode = -1;  ///< -1 when the program could not be started or was stopped at the time limit
  std::string out;
  std::string err;
};

/// Starts `argv[0]` (looked up on PATH unless it holds a "/") with `argv`, feeds it no input, collects
/// its output and waits at most `limit`; a child still running then is killed.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace wren::test
