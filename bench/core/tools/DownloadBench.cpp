// A large download from loopback nginx: throughput, and the resident memory it adds while it runs
// (the body streams to the file, so the growth stays far below the file's size).
#include "core/tools/Download.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <unistd.h>

#include <cstdio>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace wren;

constexpr std::size_t fileSize = 256u << 20;

struct Peers {
  const test::TestChain& chain = test::testChain(test::KeyKind::p256);
  test::NginxHost host{chain};
  test::TempDir dir;
  Peers() { host.put("plain/large.bin", std::string(fileSize, 'L')); }
};

Peers& peers() {
  static Peers p;
  return p;
}

// Resident memory now, in KiB (the peak counter would still hold the test file's setup).
long residentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_LargeDownload(benchmark::State& state) {
  auto& p = peers();
  Download::Options options;
  options.directory = p.dir.path();
  options.trust = tls::TrustStore::make({p.chain.rootPem});
  options.resolve = {{"api.wren.test", p.host.address()}};
  long before = residentKiB();
  long highest = before;
  long reports = 0;
  for (auto _ : state) {
    asio::io_context io;
    bool ok = false;
    asio::co_spawn(io, Download::file("https://api.wren.test/plain/large.bin", 30s, 300s,
                                  [&](const Download::Progress&) {
                                    if (++reports % 64 == 0) highest = std::max(highest, residentKiB());
                                  },
                                  options),
                   [&](std::exception_ptr e, std::filesystem::path f) {
                     ok = !e && std::filesystem::file_size(f) == fileSize;
                     if (!e) std::filesystem::remove(f);
                   });
    io.run();
    if (!ok) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
  state.counters["rss_growth_MiB"] = static_cast<double>(highest - before) / 1024.0;
}
BENCHMARK(BM_LargeDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
