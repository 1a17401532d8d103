// Latency of one item's read and write on each keychain back end. The Secret Service cases need a
// session bus with an unlocked keyring (e.g. tests/support/with-keyring-session scripts/bench).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/store/Keychain.h"

namespace {

using wren::Keychain;

// Each benchmark builds its own fixture before the timed loop: a fresh temporary directory, a
// keychain on the requested back end and one stored item of 512 bytes. When set-up cannot finish,
// skip holds the reason and keychain stays null, so callers must test skip before they touch
// keychain. The destructor cleans up in either case.
struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<Keychain> keychain;
  std::string skip;

  explicit Fixture(Keychain::Backend backend) {
    std::string pattern = (std::filesystem::temp_directory_path() / "wren-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable. On failure dir
    // stays empty and the destructor removes nothing.
    if (!::mkdtemp(pattern.data())) {
      skip = "cannot create a temporary directory";
      return;
    }
    dir = pattern;
    Keychain::Options o;
    o.service = "bench.wren.keychain";
    o.directory = dir / "prefix";
    o.backend = backend;
    o.report = [](std::string_view) {};
    if (backend == Keychain::Backend::secretService) {
      o.backend = Keychain::Backend::automatic;  // probe: skip when nothing answers
      Keychain probed = Keychain::open(o);
      if (!probed.dataProtectionAvailable()) {
        skip = "no unlocked Secret Service on the session bus";
        return;
      }
      keychain = std::make_unique<Keychain>(probed);
    } else {
      keychain = std::make_unique<Keychain>(Keychain::open(o));
    }
    // Stored up front so that reads have an item to fetch and writes replace an existing one.
    keychain->set(std::string(512, 'v'), Keychain::Key::account);
  }
  // Also runs after an early return from the constructor, when keychain may be null but dir
  // already exists. The error_code overload keeps a failed removal from throwing out of the
  // destructor.
  ~Fixture() {
    if (keychain) keychain->eraseEverythingThisAppCanReach();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

void readItem(benchmark::State& state, Keychain::Backend backend) {
  Fixture f(backend);
  if (!f.skip.empty()) {
    state.SkipWithError(f.skip.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(f.keychain->data(Keychain::Key::account));
}

void writeItem(benchmark::State& state, Keychain::Backend backend) {
  Fixture f(backend);
  if (!f.skip.empty()) {
    state.SkipWithError(f.skip.c_str());
    return;
  }
  // Same length as the item the fixture stored, so read and write times compare at equal size.
  std::string value(512, 'w');
  for (auto _ : state) {
    value[0] = static_cast<char>('a' + (state.iterations() % 26));
    benchmark::DoNotOptimize(f.keychain->set(value, Keychain::Key::account));
  }
}

BENCHMARK_CAPTURE(readItem, file, Keychain::Backend::file);
BENCHMARK_CAPTURE(writeItem, file, Keychain::Backend::file);
BENCHMARK_CAPTURE(readItem, secretService, Keychain::Backend::secretService);
BENCHMARK_CAPTURE(writeItem, secretService, Keychain::Backend::secretService);

}  // namespace
