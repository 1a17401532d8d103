// One BIP-340 signing with our own arithmetic beside libsecp256k1's, in the same run, on the same
// secret, message and aux input.

#include <benchmark/benchmark.h>
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include "platform/crypto/Schnorr.h"

namespace wren {
namespace {

const Bytes kSecret(32, 0x42), kMessage(32, 0x07), kAux(32, 0x99);

void SchnorrSignOwn(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Schnorr::sign(kSecret, kMessage, kAux));
}
BENCHMARK(SchnorrSignOwn);

void SchnorrSignLibsecp256k1(benchmark::State& state) {
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  unsigned char sig[64];
  for (auto _ : state) {
    // The key pair is made inside the loop: our sign derives the public point on every call too.
    secp256k1_keypair keypair;
    if (!secp256k1_keypair_create(ctx, &keypair, kSecret.data()) ||
        !secp256k1_schnorrsig_sign32(ctx, sig, kMessage.data(), &keypair, kAux.data()))
      state.SkipWithError("libsecp256k1 refused the key");
    benchmark::DoNotOptimize(sig);
  }
  // Same input, same signature: the two runs measure the same work.
  if (Schnorr::sign(kSecret, kMessage, kAux) != Bytes(sig, sig + 64)) state.SkipWithError("signatures differ");
  secp256k1_context_destroy(ctx);
}
BENCHMARK(SchnorrSignLibsecp256k1);

}  // namespace
}  // namespace wren
