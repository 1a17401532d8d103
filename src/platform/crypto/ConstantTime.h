#pragma once
// Comparison of secret bytes whose running time does not depend on where they differ.

#include "platform/bytes/Bytes.h"

namespace wren {

/// True when both views hold the same bytes. The time taken depends only on the lengths, so a tag
/// or key can be checked without leaking how many leading bytes matched.
bool constantTimeEqual(ByteView a, ByteView b);

}  // namespace wren
