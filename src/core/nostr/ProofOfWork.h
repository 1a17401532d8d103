#pragma once
// The proof-of-work search of a Nostr event id: a decimal nonce whose text, put between a fixed
// prefix and suffix, gives a SHA-256 digest with at least the asked number of leading zero bits.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace wren {

struct ProofOfWork {
  /// The leading zero bits of a digest: 8 for every zero byte, then those of the first other byte.
  static int leadingZeroBits(ByteView bytes);

  /// Workers used when none are asked for: the processors available, at least 1 and at most 4.
  static unsigned defaultWorkers();

  /// Searches nonces 0, 1, 2, ... on `workers` threads of its own (worker i tries i, i + W, ...) and
  /// returns the first nonce found. Blocks the calling thread, which must not be a network thread;
  /// every worker is joined before it returns. A stop requested on `stop` ends the search at the
  /// next try: nothing is returned then.
  static std::optional<std::uint64_t> search(std::string_view prefix, std::string_view suffix, int bits,
                                             unsigned workers, std::stop_token stop = {});
};

}  // namespace wren
