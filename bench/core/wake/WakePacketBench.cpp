// Building one wake packet (nonce, chip message, P-256 signature, ephemeral X25519 key, key
// agreement, HKDF, seal) beside a plain ChaCha20-Poly1305 seal of a plaintext of the same size in
// the same run, and the same build without the signature.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/wake/WrenWake.h"
#include "platform/crypto/ChaChaPoly.h"
#include "platform/crypto/P256SigningKey.h"
#include "platform/crypto/X25519PrivateKey.h"
#include "platform/random/OpenSslRandom.h"

namespace {

using namespace wren;

const WrenWake::Labels labels{"bench-wake-1", "bench-wake-day"};

struct Inputs {
  OpenSslRandom random;
  P256SigningKey proof = P256SigningKey::generate();
  Bytes der = proof.publicKeySpki();
  std::string wakePub = base64::encode(X25519PrivateKey::generate().publicKey());
  WrenWake::Ticket ticket;
  Inputs() {
    Bytes raw = {1, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 5, 'f', 'r', 'a', '-', '1'};
    raw.insert(raw.end(), 32 + 16 + 64, 0x42);
    ticket = *WrenWake::parseTicket(base64::encode(raw));
  }
};

Inputs& inputs() {
  static Inputs i;
  return i;
}

WrenWake::Sealed build(Inputs& in, bool sign) {
  const auto now = std::chrono::system_clock::now();
  const std::int64_t unix = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const Bytes nonce = WrenWake::newNonce(in.random);
  const Bytes chip = WrenWake::chipMessage(in.ticket, unix, nonce, labels);
  const Bytes sig = sign ? in.proof.sign(chip) : Bytes(71, 1);
  const auto eph = X25519PrivateKey::generate();
  return WrenWake::seal(in.wakePub, in.ticket, in.der, unix, nonce, sig, now, eph, in.random, labels);
}

void BM_WakePacketBuild(benchmark::State& state) {
  auto& in = inputs();
  for (auto _ : state) benchmark::DoNotOptimize(build(in, true));
}
BENCHMARK(BM_WakePacketBuild)->Unit(benchmark::kMicrosecond);

void BM_WakePacketBuildUnsigned(benchmark::State& state) {
  auto& in = inputs();
  for (auto _ : state) benchmark::DoNotOptimize(build(in, false));
}
BENCHMARK(BM_WakePacketBuildUnsigned)->Unit(benchmark::kMicrosecond);

void BM_PlainChaChaSeal(benchmark::State& state) {
  auto& in = inputs();
  // The wake plaintext's size: magic, lengths, ticket, key, time, nonce, signature.
  const Bytes plain(28 + in.ticket.raw.size() + in.der.size() + 71, 7);
  const Bytes key(32, 1), nonce(12, 0), aad(12, 2);
  for (auto _ : state) benchmark::DoNotOptimize(ChaChaPoly::seal(key, nonce, plain, aad));
}
BENCHMARK(BM_PlainChaChaSeal)->Unit(benchmark::kMicrosecond);

}  // namespace
