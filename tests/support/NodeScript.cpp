/*
 * Runs a script from the test tree under Node through runProgram and, in nodeLines, splits its
 * standard output into words per line. runNodeScript leaves a failed run to its caller as an exit
 * code, while nodeLines records it as a test failure.
 */
#include "support/NodeScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace wren::test {

std::string nodeProgram() {
  const auto local = (dataPath("..") / ".." / "tools" / "node" / "node_modules" / ".bin" / "node").lexically_normal();
  // With an error code exists does not throw; a path that cannot be examined falls back to "node".
  std::error_code ec;
  return std::filesystem::exists(local, ec) ? local.string() : std::string("node");
}

NodeResult runNodeScript(const std::string& script, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit) {
  const std::string path = (dataPath("..") / "node" / script).lexically_normal().string();
  std::vector<std::string> argv{nodeProgram(), path};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult r = runProgram(argv, limit);
  return {r.exitCode, std::move(r.out), std::move(r.err)};
}

std::vector<std::vector<std::string>> nodeLines(const std::string& script, const std::vector<std::string>& args) {
  const NodeResult r = runNodeScript(script, args);
  if (r.exitCode != 0) {
    ADD_FAILURE() << "node " << script << " failed (exit " << r.exitCode
                  << "; run scripts/bootstrap to install the npm packages under tests/):\n"
                  << r.err;
    // ADD_FAILURE does not end the test, so the caller goes on with an empty list.
    return {};
  }
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) fields.push_back(word);
    // A blank line is kept as an empty entry, so indexes match the script's output lines.
    lines.push_back(std::move(fields));
  }
  return lines;
}

}  // namespace wren::test
