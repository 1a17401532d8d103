// Checking a 100 MiB update file as the self-updater does (the download's digest against the release
// record, then the staged file's signed manifest, program digest, identifier and build) next to
// `sha256sum` of the same file. Both read the file from the page cache; the updater's check reads it
// twice (the record's digest over the whole file, the manifest's over the program), so about twice
// the yardstick is expected.

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "app/update/DirectUpdater.h"
#include "app/update/SignedAppFile.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Sha256Stream.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using namespace wren;
namespace fsys = std::filesystem;

constexpr std::size_t programSize = 100u << 20;

// The first word `sha256sum <file>` prints; throws when it cannot be run or fails.
std::string sha256sum(const fsys::path& file) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string name = "sha256sum";
  std::string path = file.string();
  char* argv[] = {name.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (spawned == 0) {
    std::array<char, 256> buf{};
    for (ssize_t n; (n = ::read(fds[0], buf.data(), buf.size())) > 0;) out.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (spawned != 0) throw std::runtime_error("sha256sum could not be started");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sha256sum failed");
  return out.substr(0, out.find(' '));
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_UpdateFileVerifyVsSha256sum(benchmark::State& state) {
  test::TempDir dir;
  const Bytes seed(Ed25519::seedSize, 7);
  const std::string identifier = "test.wren.direct";
  Bytes program(programSize);
  std::mt19937_64 random(31);
  for (std::size_t i = 0; i + 8 <= program.size(); i += 8) {
    const auto word = random();
    for (std::size_t b = 0; b < 8; ++b) program[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  const fsys::path file = dir.path() / "wren-5.0.0.AppImage";
  {
    const Bytes sealed = SignedAppFile::seal(program, identifier, 5000, seed);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
  }
  program = Bytes();

  DirectUpdater::Settings settings;
  settings.signingKey = Ed25519::publicKeyOf(seed);
  settings.identifier = identifier;

  DirectRelease release;
  release.build = 5000;
  release.sha256 = hex::encode(Sha256Stream::ofFile(file));
  if (sha256sum(file) != release.sha256) {
    state.SkipWithError("sha256sum disagrees with the updater's digest");
    return;
  }

  double digestMs = 0, signatureMs = 0, yardstickMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The download's digest against the record, as the updater takes it.
    const auto digest = hex::encode(Sha256Stream::ofFile(file));
    if (digest != release.sha256) state.SkipWithError("digest differs");
    digestMs += msSince(start);

    start = std::chrono::steady_clock::now();
    // The staged file's checks; throws when any fails.
    DirectUpdater::verify(file, release, settings, 4000);
    signatureMs += msSince(start);

    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sha256sum(file));
    yardstickMs += msSince(start);
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["verify_ms"] = benchmark::Counter(digestMs + signatureMs, avg);
  state.counters["verify_digest_ms"] = benchmark::Counter(digestMs, avg);
  state.counters["verify_signed_ms"] = benchmark::Counter(signatureMs, avg);
  state.counters["sha256sum_ms"] = benchmark::Counter(yardstickMs, avg);
  state.counters["file_MiB"] = static_cast<double>(fsys::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_UpdateFileVerifyVsSha256sum)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
