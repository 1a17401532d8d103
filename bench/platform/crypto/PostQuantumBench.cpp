// The post-quantum primitives beside the classical ones they are used with, in one run: ML-KEM-768
// key generation, encapsulation and decapsulation next to an X25519 agreement, and ML-DSA-65
// verification next to Ed25519 verification.

#include <benchmark/benchmark.h>

#include "platform/crypto/Ed25519.h"
#include "platform/crypto/MlDsa65.h"
#include "platform/crypto/MlKem768.h"
#include "platform/crypto/X25519PrivateKey.h"

namespace wren {
namespace {

Bytes pattern(std::size_t size, std::uint8_t tag) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + tag);
  return b;
}

void MlKem768KeyGeneration(benchmark::State& state) {
  const Bytes seed = pattern(64, 1);
  for (auto _ : state) benchmark::DoNotOptimize(MlKem768::PrivateKey::fromSeed(seed));
}
BENCHMARK(MlKem768KeyGeneration);

void MlKem768Encapsulation(benchmark::State& state) {
  const Bytes pk = MlKem768::PrivateKey::fromSeed(pattern(64, 1)).publicKey();
  const Bytes m = pattern(32, 2);
  for (auto _ : state) benchmark::DoNotOptimize(MlKem768::encapsulate(pk, m));
}
BENCHMARK(MlKem768Encapsulation);

void MlKem768Decapsulation(benchmark::State& state) {
  const auto key = MlKem768::PrivateKey::fromSeed(pattern(64, 1));
  const Bytes ct = MlKem768::encapsulate(key.publicKey(), pattern(32, 2)).ciphertext;
  for (auto _ : state) benchmark::DoNotOptimize(key.decapsulate(ct));
}
BENCHMARK(MlKem768Decapsulation);

void X25519Agreement(benchmark::State& state) {
  const auto key = X25519PrivateKey::fromRaw(pattern(32, 3));
  const Bytes peer = X25519PrivateKey::fromRaw(pattern(32, 4)).publicKey();
  for (auto _ : state) benchmark::DoNotOptimize(key.sharedSecret(peer));
}
BENCHMARK(X25519Agreement);

// A well-formed signature (zero response, no hints) goes through every step of verification, the
// final comparison included, so it costs what a valid one costs.
void MlDsa65Verification(benchmark::State& state) {
  const Bytes pk = pattern(MlDsa65::publicKeySize, 5);
  Bytes sig(MlDsa65::signatureSize, 0);
  for (std::size_t i = 0; i < 5 * 256; ++i) {  // each 20-bit field holds 2^19, meaning z = 0
    const std::size_t bit = 48 * 8 + i * 20 + 19;
    sig[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  const Bytes message = pattern(200, 6);
  for (auto _ : state) benchmark::DoNotOptimize(MlDsa65::verify(pk, message, sig));
}
BENCHMARK(MlDsa65Verification);

void Ed25519Verification(benchmark::State& state) {
  // RFC 8032 §7.1, test 2.
  const Bytes pk = hex::decode("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c").value();
  const Bytes sig = hex::decode(
                        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
                        "1d8c387b2eaeb4302aeeb00d291612bb0c00")
                        .value();
  const Bytes message{0x72};
  if (!Ed25519::verify(pk, message, sig)) state.SkipWithError("the RFC 8032 signature did not verify");
  for (auto _ : state) benchmark::DoNotOptimize(Ed25519::verify(pk, message, sig));
}
BENCHMARK(Ed25519Verification);

}  // namespace
}  // namespace wren
