/*
 * Fills byte spans from OpenSSL's generator and hands out one shared instance.
 */
#include "platform/random/OpenSslRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace wren {

void OpenSslRandom::fill(std::span<std::uint8_t> out) {
  // RAND_bytes takes an int length.
  constexpr std::size_t chunk = INT_MAX;
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t n = std::min(chunk, out.size() - done);
    // On failure this throws, so the caller never goes on with a partly filled buffer.
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) {
      throw std::runtime_error("no randomness available from OpenSSL");
    }
    done += n;
  }
}

Random& systemRandom() {
  // Built on first use; C++ makes that initialisation thread-safe.
  static OpenSslRandom random;
  return random;
}

}  // namespace wren
