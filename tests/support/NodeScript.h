#pragma once
// Runs one of the test scripts under tests/node/ with Node (see nodeProgram), for checks against
// independent implementations installed from npm into tests/node_modules.

#include <chrono>
#include <string>
#include <vector>

namespace wren::test {

struct NodeResult {
  int exitCode = -1;  ///< -1 when node could not be started or was stopped at the time limit
  std::string out;
  std::string err;
};

/// The Node to run: the one scripts/bootstrap put under tools/node/ when the machine's is too old
/// for the pinned packages, else `node` on PATH.
std::string nodeProgram();

/// Starts `node tests/node/<script> args...` (an argument vector, no shell), collects its output
/// and waits at most `limit`; a child still running then is killed.
NodeResult runNodeScript(const std::string& script, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

/// The output lines of a successful run, each split at spaces. Records a test failure (with the
/// script's error text, e.g. a missing node or npm package) and returns nothing when the run failed.
std::vector<std::vector<std::string>> nodeLines(const std::string& script, const std::vector<std::string>& args);

}  // namespace wren::test
