/*
 * Runs one HTTP fetch as a coroutine and reduces its ending to a file path or a thrown `Failure`.
 * The session writes into the chosen directory while a report callback passes on byte counts and
 * enforces the size limit by throwing. Errors are first stored, then judged in a fixed order: the
 * caller's cancellation, the size limit, the session's own error. A body that survives this gets
 * its unique name, and the HTTP status is looked at last.
 */
#include "core/tools/Download.h"

#include "platform/http/UrlSession.h"
#include "platform/random/OpenSslRandom.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <system_error>

namespace wren::Download {
namespace {

namespace asio = boost::asio;

std::string describe(Failure::Kind kind, int code, const std::string& text) {
  switch (kind) {
    case Failure::Kind::status: return "download answered with status " + std::to_string(code);
    case Failure::Kind::other: return "download failed: " + text;
    case Failure::Kind::stalled: return "download stalled";
    case Failure::Kind::cancelled: return "download cancelled";
    case Failure::Kind::tooLarge: return "download larger than its limit";
  }
  return "download failed";
}

// A version-4 UUID in its standard upper-case text form.
std::string uuid() {
  static OpenSslRandom random;
  auto b = random.bytes(16);
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become binary
  // 10, the variant: 0xAB turns into 0x4B in the first, 0xFF into 0xBF in the second.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0F];
  }
  return out;
}

// Thrown from the progress report to end a transfer that passed its size limit; the session
// removes its file on the way out.
struct OverLimit {};

void removeQuietly(const std::filesystem::path& p) {
  // The error_code overload keeps a failed removal from throwing, which would replace the
  // `Failure` the caller is about to raise.
  std::error_code ignored;
  std::filesystem::remove(p, ignored);
}

}  // namespace

std::optional<double> Progress::fraction() const {
  if (!expected || *expected <= 0) return std::nullopt;
  return std::min(1.0, static_cast<double>(received) / static_cast<double>(*expected));
}

// `what_` is built from the member `text_` because the parameter `text` has been moved from by
// then; this needs `text_` declared before `what_`.
Failure::Failure(Kind kind, int code, std::string text)
    : kind_(kind), code_(code), text_(std::move(text)), what_(describe(kind, code, text_)) {}
Failure::Failure(Kind kind) : Failure(kind, 0, {}) {}
Failure Failure::status(int code) { return Failure(Kind::status, code, {}); }
Failure Failure::other(std::string text) { return Failure(Kind::other, 0, std::move(text)); }

asio::awaitable<std::filesystem::path> file(std::string url, std::chrono::duration<double> idle,
                                            std::chrono::duration<double> overall,
                                            std::function<void(const Progress&)> progress, Options options) {
  auto cancelled = [](asio::cancellation_state s) { return s.cancelled() != asio::cancellation_type::none; };
  // A cancellation that came before the transfer started still ends it: nothing is fetched.
  if (cancelled(co_await asio::this_coro::cancellation_state)) throw Failure(Failure::Kind::cancelled);

  std::error_code ec;
  auto directory = options.directory ? *options.directory : std::filesystem::temp_directory_path(ec);
  if (ec) throw Failure::other(ec.message());

  http::SessionConfig config;
  config.requestTimeout = idle;
  config.resourceTimeout = overall;
  config.trust = options.trust;
  config.resolve = options.resolve;
  http::UrlSession session(config);

  http::Progress report;
  if (progress || options.maxBytes) {
    // `progress` is held by reference, which works because this coroutine's frame outlives the
    // awaited download. With a limit of 100, 100 written bytes pass, while 101 written or
    // announced throw.
    report = [&progress, limit = options.maxBytes](std::uint64_t written, std::optional<std::uint64_t> expected) {
      if (limit && (written > *limit || (expected && *expected > *limit))) throw OverLimit{};
      if (!progress) return;
      Progress p;
      p.received = static_cast<std::int64_t>(written);
      if (expected && *expected >= 1) p.expected = static_cast<std::int64_t>(*expected);
      progress(p);
    };
  }

  http::Download done;
  std::optional<http::UrlError> error;
  bool overLimit = false;
  try {
    http::Request request;
    request.url = url;
    done = co_await session.download(std::move(request), directory, report);
  } catch (const http::UrlError& e) {
    // A handler can't contain co_await, so the error is kept and judged after the cancellation
    // check below.
    error = e;
  } catch (const OverLimit&) {
    overLimit = true;
  }
  // A cancelled caller sees `cancelled` whatever step the cancellation broke (a name lookup cut
  // short reads as a time-out underneath), and keeps no file.
  if (cancelled(co_await asio::this_coro::cancellation_state)) {
    // With an error `done` was never assigned, so there is no path to remove.
    if (!error) removeQuietly(done.file);
    throw Failure(Failure::Kind::cancelled);
  }
  if (overLimit) throw Failure(Failure::Kind::tooLarge);
  if (error) {
    if (error->code() == http::UrlError::Code::cancelled) throw Failure(Failure::Kind::cancelled);
    if (error->code() == http::UrlError::Code::timedOut) throw Failure(Failure::Kind::stalled);
    throw Failure::other(error->what());
  }

  auto target = directory / ("wren-download-" + uuid());
  std::filesystem::rename(done.file, target, ec);
  if (ec) {
    removeQuietly(done.file);
    throw Failure::other(ec.message());
  }
  // The status is checked after the rename, so the body of an error reply is removed under its new
  // name. Other success codes, such as 206, fail here too.
  if (done.response.status != 200) {
    removeQuietly(target);
    throw Failure::status(done.response.status);
  }
  co_return target;
}

}  // namespace wren::Download
