// The release download over the URL session, with its size limit.

#include "app/update/DirectUpdater.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/http/UrlSession.h"

namespace wren {

namespace asio = boost::asio;
namespace fsys = std::filesystem;

namespace {

// Parameters are taken by value because the coroutine keeps using them after its caller's
// arguments are gone.
asio::awaitable<fsys::path> fetchOne(std::map<std::string, std::string> resolve, std::string url, fsys::path dir,
                                     std::uint64_t maxSize, std::chrono::duration<double> idle,
                                     std::chrono::duration<double> total,
                                     std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress) {
  http::SessionConfig config;
  config.requestTimeout = idle;
  config.resourceTimeout = total;
  config.resolve = std::move(resolve);
  http::UrlSession session(config);

  // mkostemp replaces the X's in place, so afterwards `pattern` holds the real file name.
  std::string pattern = (dir / "update-XXXXXX").string();
  // O_CREAT | O_EXCL, mode 0600.
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw DirectUpdater::DownloadFailure("cannot create the download file");
  const fsys::path file = pattern;
  // Removes the partial file on every exit until `keep` is set; the descriptor is closed either
  // way.
  struct Guard {
    int fd;
    fsys::path file;
    bool keep = false;
    ~Guard() {
      ::close(fd);
      if (!keep) {
        std::error_code ignored;
        fsys::remove(file, ignored);
      }
    }
  } guard{fd, file};

  int status = 0;
  bool tooLarge = false;
  int writeError = 0;
  std::uint64_t written = 0;
  std::optional<std::uint64_t> expected;
  // The handlers note why they refuse in the locals above, which are checked once the stream has
  // ended. A status still at 0 then fails as not 200.
  http::StreamHandler handler;
  handler.head = [&](const http::Response& head, std::optional<std::uint64_t> length) {
    status = head.status;
    if (status != 200) return false;
    if (length && *length > maxSize) {
      tooLarge = true;
      return false;
    }
    expected = length;
    if (progress) progress(0, expected);
    return true;
  };
  handler.body = [&](ByteView piece) {
    // The announced length may be absent or wrong, so received bytes are counted too. With a limit
    // of 1000 and 900 written, a piece of 100 passes and one of 101 is refused before any of it is
    // written.
    if (written + piece.size() > maxSize) {
      tooLarge = true;
      return false;
    }
    const std::uint8_t* p = piece.data();
    std::size_t n = piece.size();
    // write may take only part of the piece, so the rest is offered again.
    while (n > 0) {
      ssize_t w = ::write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        writeError = errno;
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    written += piece.size();
    if (progress) progress(written, expected);
    return true;
  };

  http::Request request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}};
  try {
    co_await session.stream(std::move(request), std::move(handler));
  } catch (const http::UrlError& e) {
    throw DirectUpdater::DownloadFailure(e.what());
  }
  if (status != 200) throw DirectUpdater::DownloadFailure("http status " + std::to_string(status));
  if (tooLarge) throw DirectUpdater::DownloadFailure("larger than " + std::to_string(maxSize) + " bytes");
  // fsync brings out errors that write did not report, so it must succeed before the file is kept.
  if (writeError || ::fsync(fd) != 0) throw DirectUpdater::DownloadFailure("cannot write the download");
  guard.keep = true;
  co_return file;
}

}  // namespace

// Each call copies `resolve` into fetchOne's own coroutine frame, so the returned awaitable does
// not depend on this function object staying alive.
DirectUpdater::Fetch sessionFetch(std::map<std::string, std::string> resolve) {
  return [resolve](std::string url, fsys::path dir, std::uint64_t maxSize, std::chrono::duration<double> idle,
                   std::chrono::duration<double> total,
                   std::function<void(std::uint64_t, std::optional<std::uint64_t>)> progress) {
    return fetchOne(resolve, std::move(url), std::move(dir), maxSize, idle, total, std::move(progress));
  };
}

}  // namespace wren
