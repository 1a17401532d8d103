/*
 * Deflates a run of zero bytes into a gzip stream that is flushed but not finished, and can put an
 * HTTP response head in front of it.
 */
#include "support/core/EndlessGzip.h"

#include <zlib.h>

namespace wren::test {

Bytes endlessGzip(std::size_t zeros) {
  z_stream z{};
  // Adding 16 to the 15-bit window makes zlib write a gzip header instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  Bytes plain(zeros, 0);
  Bytes out(deflateBound(&z, plain.size()) + 64);
  z.next_in = plain.data();
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string endlessGzipReply(std::size_t zeros) {
  return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + asString(endlessGzip(zeros));
}

}  // namespace wren::test
