// The proof of work of one inbox request event at the built-in difficulty, for the smallest and the
// largest sealed block (2 KiB and 16 KiB, 4,264 and 23,380 base64 characters of content), on one and
// on two workers. Each iteration searches a fresh event (another public key), so the figures are
// means over independent searches; the spread is wide by nature (a geometric number of tries).

#include <benchmark/benchmark.h>

#include <string>

#include "core/nostr/NostrInbox.h"
#include "core/nostr/ProofOfWork.h"

namespace wren {
namespace {

void ProofOfWorkSearch(benchmark::State& state) {
  const std::size_t block = static_cast<std::size_t>(state.range(0));
  const auto workers = static_cast<unsigned>(state.range(1));
  const std::size_t contentChars = (block + 1149 + 2) / 3 * 4;
  const std::string tail = "\",\"16\"]],\"" + std::string(contentChars, 'Q') + "\"]";
  std::uint64_t round = 0, tries = 0;
  for (auto _ : state) {
    const std::string head = "[0,\"" + std::string(48, 'a') + std::to_string(1000000000000000 + round++) +
                             "\",1773532799,9281,[[\"x\",\"0123456789abcdef0123\"],[\"nonce\",\"";
    const auto nonce = ProofOfWork::search(head, tail, NostrInbox::defaultPowBits, workers);
    tries += nonce.value_or(0);
    benchmark::DoNotOptimize(nonce);
  }
  state.counters["nonce"] = benchmark::Counter(static_cast<double>(tries), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ProofOfWorkSearch)
    ->ArgNames({"block", "workers"})
    ->Args({2048, 1})
    ->Args({2048, 2})
    ->Args({16384, 1})
    ->Args({16384, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(24);

}  // namespace
}  // namespace wren
