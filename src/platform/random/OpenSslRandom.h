#pragma once
// The production randomness source: OpenSSL's CSPRNG.

#include "platform/random/Random.h"

namespace wren {

/// `RAND_bytes`. Stateless here (OpenSSL keeps its own per-thread state): one instance may be shared
/// by every thread.
class OpenSslRandom final : public Random {
 public:
  void fill(std::span<std::uint8_t> out) override;
};

/// The process's one system source, for the few pure functions whose callers have no environment
/// (a frame mask drawn when none is given). Everything else takes the environment's `Random`.
Random& systemRandom();

}  // namespace wren
