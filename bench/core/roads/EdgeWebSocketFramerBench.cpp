// The edge framer reading an upgrade reply head that arrives one byte per read, against the same
// head in one read: the cost per byte must not grow with the head (the fitted complexity is O(N)).
#include "core/roads/EdgeTunnel.h"
#include "core/roads/EdgeWebSocketFramer.h"

#include "support/SeededRandom.h"

#include <benchmark/benchmark.h>

namespace {

using namespace wren;

std::string replyWithPadding(const EdgeWebSocketFramer& framer, std::size_t padding) {
  return "HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + std::string(padding, 'p') +
         "\r\nSec-WebSocket-Accept: " + EdgeTunnel::accept(framer.key()) + "\r\n\r\n";
}

void feedHead(benchmark::State& state, std::size_t cut) {
  const auto padding = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    test::SeededRandom random{7};
    EdgeWebSocketFramer framer({"e.apps-a.test", nullptr}, random);
    framer.start();
    const std::string wire = replyWithPadding(framer, padding);
    state.ResumeTiming();
    bool ready = false;
    for (std::size_t at = 0; at < wire.size(); at += cut)
      ready = framer.handleInput(asBytes(std::string_view(wire).substr(at, cut))).ready || ready;
    if (!ready) state.SkipWithError("the head did not end the upgrade");
  }
  state.SetComplexityN(state.range(0));
}

void BM_EdgeHeadOneByteAtATime(benchmark::State& state) { feedHead(state, 1); }
void BM_EdgeHeadInOneRead(benchmark::State& state) { feedHead(state, std::string::npos); }

BENCHMARK(BM_EdgeHeadOneByteAtATime)->RangeMultiplier(4)->Range(256, 16000)->Complexity();
BENCHMARK(BM_EdgeHeadInOneRead)->RangeMultiplier(4)->Range(256, 16000)->Complexity();

}  // namespace
