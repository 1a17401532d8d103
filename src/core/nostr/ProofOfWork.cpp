/*
 * Hashes the prefix once with SHA-256, then lets several threads continue from that saved state
 * with different nonces until one digest has enough leading zero bits. The threads share a record
 * of the winning nonce and a flag that tells the others to quit. The result is read only after the
 * threads have been joined.
 */
#include "core/nostr/ProofOfWork.h"

#include <openssl/evp.h>

#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wren {
namespace {

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

MdCtx newCtx() { return MdCtx(EVP_MD_CTX_new(), &EVP_MD_CTX_free); }

// The first nonce found, kept under a lock so that exactly one worker's answer stands.
struct FoundNonce {
  std::mutex lock;
  std::optional<std::uint64_t> n;
  // Only tells the other workers to quit; the nonce itself is read under the lock, so a relaxed
  // load in the loop is enough.
  std::atomic<bool> done{false};
};

void work(const EVP_MD_CTX* afterPrefix, std::string_view suffix, int bits, std::uint64_t first, std::uint64_t step,
          FoundNonce& found, const std::stop_token& stop) {
  MdCtx ctx = newCtx();
  if (!ctx) return;
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  // The largest 64-bit nonce has 20 digits, so `to_chars` has room enough.
  char text[24];
  for (std::uint64_t nonce = first;; nonce += step) {
    if (found.done.load(std::memory_order_relaxed) || stop.stop_requested()) return;
    const auto end = std::to_chars(text, text + sizeof text, nonce).ptr;
    unsigned int len = 0;
    // Each try continues from the hash state after the prefix, so only the nonce and suffix are hashed.
    if (EVP_MD_CTX_copy_ex(ctx.get(), afterPrefix) != 1 ||
        EVP_DigestUpdate(ctx.get(), text, static_cast<std::size_t>(end - text)) != 1 ||
        EVP_DigestUpdate(ctx.get(), suffix.data(), suffix.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1)
      return;
    if (ProofOfWork::leadingZeroBits(ByteView(digest, len)) >= bits) {
      std::lock_guard guard(found.lock);
      // Two workers can succeed at nearly the same time; the first to take the lock wins, and its
      // nonce need not be the smallest.
      if (!found.n) found.n = nonce;
      found.done = true;
      return;
    }
  }
}

}  // namespace

int ProofOfWork::leadingZeroBits(ByteView bytes) {
  int bits = 0;
  for (std::uint8_t b : bytes) {
    if (b == 0) {
      bits += 8;
      continue;
    }
    // `b` is not zero here, so the mask meets a set bit before it runs out: bytes 00 1F give 8 + 3
    // = 11.
    for (int mask = 0x80; (b & mask) == 0; mask >>= 1) ++bits;
    break;
  }
  return bits;
}

unsigned ProofOfWork::defaultWorkers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : std::min(n, 4u);
}

std::optional<std::uint64_t> ProofOfWork::search(std::string_view prefix, std::string_view suffix, int bits,
                                                 unsigned workers, std::stop_token stop) {
  MdCtx afterPrefix = newCtx();
  if (!afterPrefix || EVP_DigestInit_ex(afterPrefix.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(afterPrefix.get(), prefix.data(), prefix.size()) != 1)
    return std::nullopt;
  workers = std::max(workers, 1u);
  FoundNonce found;
  {
    // Leaving this scope joins the threads, which use `found`, `afterPrefix` and `suffix` by
    // reference.
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
      pool.emplace_back([&, i] { work(afterPrefix.get(), suffix, bits, i, workers, found, stop); });
  }
  std::lock_guard guard(found.lock);
  return found.n;
}

}  // namespace wren
