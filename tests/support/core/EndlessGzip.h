#pragma once
// The start of a gzip body that never ends, for the decoders' size caps: `zeros` zero bytes deflated
// and flushed, the stream left unfinished.

#include <cstddef>
#include <string>

#include "platform/bytes/Bytes.h"

namespace wren::test {

/// The gzip stream alone.
Bytes endlessGzip(std::size_t zeros);
/// An HTTP/1.1 200 head announcing gzip, then that stream (no length: the body runs on).
std::string endlessGzipReply(std::size_t zeros);

}  // namespace wren::test
