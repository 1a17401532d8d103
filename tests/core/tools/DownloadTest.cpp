// Downloads against nginx on loopback (by name, resolved by override) and scripted TLS peers that
// fall silent: files left behind, limits, cancellation, progress and redirects.
#include "core/tools/Download.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/RealTime.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace wren {
namespace downloadTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Download::Failure;
using FKind = Failure::Kind;

// The servers present this chain and fetch() trusts its root, so both ends must use the same one
// for the handshake to pass.
const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

// A finished download sets either file or failure. If neither is set and elapsed is zero, the
// download didn't finish before fetch() stopped waiting.
struct Result {
  std::optional<std::filesystem::path> file;
  std::optional<Failure> failure;
  std::vector<Download::Progress> progress;
  std::chrono::duration<double> elapsed{};
};

// Counts entries under any name, so a leftover partial file shows up as well as a finished one.
std::size_t filesIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Runs one download; `cancelAfter` emits a cancellation that long after the start (zero: before
// the download has run at all), `cancelAtFirstProgress` from within the first progress report.
Result fetch(const std::string& url, const std::string& address, const std::filesystem::path& dir,
             std::chrono::duration<double> idle = 5s, std::chrono::duration<double> overall = 10s,
             std::optional<std::chrono::milliseconds> cancelAfter = {}, std::optional<std::uint64_t> maxBytes = {},
             bool cancelAtFirstProgress = false) {
  Download::Options options;
  options.directory = dir;
  options.maxBytes = maxBytes;
  options.trust = tls::TrustStore::make({chain().rootPem});
  // Only the address is overridden; the URL keeps its host name, which is what the certificate is
  // checked against.
  options.resolve = {{"api.wren.test", address}};
  asio::io_context io;
  asio::cancellation_signal cancel;
  asio::steady_timer timer(io);
  Result r;
  auto start = std::chrono::steady_clock::now();
  // The coroutine is only queued here and first runs inside run_for. The callbacks hold references
  // to the locals above, which stay alive while run_for runs.
  asio::co_spawn(io,
                 Download::file(url, idle, overall,
                                [&](const Download::Progress& p) {
                                  r.progress.push_back(p);
                                  if (cancelAtFirstProgress && r.progress.size() == 1)
                                    cancel.emit(asio::cancellation_type::terminal);
                                },
                                options),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, std::filesystem::path p) {
                   r.elapsed = std::chrono::steady_clock::now() - start;
                   // Ends a pending cancel timer, so that run_for returns when the download does
                   // instead of waiting the timer out.
                   timer.cancel();
                   if (!e) {
                     r.file = p;
                     return;
                   }
                   // Only Failure is caught; an exception of another type escapes through run_for
                   // and fails the test.
                   try {
                     std::rethrow_exception(e);
                   } catch (const Failure& f) {
                     r.failure = f;
                   }
                 }));
  if (cancelAfter) {
    // Emitted directly, because a zero timer would be one more queued event and the download could
    // start before it.
    if (*cancelAfter == 0ms) {
      cancel.emit(asio::cancellation_type::terminal);
    } else {
      timer.expires_after(*cancelAfter);
      timer.async_wait([&](boost::system::error_code ec) {
        // An error code means the download finished first and cancelled the timer, so there is
        // nothing left to cancel.
        if (!ec) cancel.emit(asio::cancellation_type::terminal);
      });
    }
  }
  // A bound against hangs. Some tests pass an overall limit of 30 s, which is beyond it, so that
  // limit can't be what ended their downloads.
  io.run_for(20s);
  return r;
}

// One nginx serves the whole suite, since starting it per test would be wasteful, while each test
// gets its own empty directory. Counts of files therefore never see another test's leftovers.
class DownloadNginx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new test::NginxHost(chain());
    std::string big(300 * 1024, '\0');
    // The cast keeps the low byte: index 0 gives 7, 8 gives 255 and 9 gives 286, which wraps to
    // 30. The pattern repeats every 256 bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    host_->put("plain/big.bin", big);
    host_->put("plain/data.json", "{\"ok\":true}");
    host_->put("slow/big.bin", std::string(64 * 1024, 's'));
  }
  static void TearDownTestSuite() { delete host_; }
  static test::NginxHost* host_;
  test::TempDir dir_;
};
test::NginxHost* DownloadNginx::host_ = nullptr;

TEST_F(DownloadNginx, FileWithProgressAndRedirect) {
  auto r = fetch("https://api.wren.test/plain/big.bin", host_->address(), dir_.path());
  ASSERT_TRUE(r.file) << (r.failure ? r.failure->what() : "");
  EXPECT_EQ(r.file->parent_path(), dir_.path());
  // The prefix is 14 characters long and 36 more follow it, so the name has no extension.
  EXPECT_EQ(r.file->filename().string().rfind("wren-download-", 0), 0u);
  EXPECT_EQ(r.file->filename().string().size(), 14u + 36u);
  EXPECT_EQ(std::filesystem::file_size(*r.file), 300u * 1024);
  struct stat st{};
  ASSERT_EQ(stat(r.file->c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_FALSE(r.progress.empty());
  // Strictly greater: a report without new bytes would fail here.
  for (std::size_t i = 1; i < r.progress.size(); ++i) EXPECT_GT(r.progress[i].received, r.progress[i - 1].received);
  EXPECT_EQ(r.progress.back(), (Download::Progress{300 * 1024, 300 * 1024}));
  EXPECT_EQ(r.progress.back().fraction(), 1.0);
  EXPECT_EQ(filesIn(dir_.path()), 1u);

  // The same URL into the same directory gets a new name, so the first file isn't overwritten.
  auto again = fetch("https://api.wren.test/plain/big.bin", host_->address(), dir_.path());
  ASSERT_TRUE(again.file);
  EXPECT_NE(*again.file, *r.file);

  // The saved body must be that of the redirect's target, not of the redirect response.
  auto redirected = fetch("https://api.wren.test/r1", host_->address(), dir_.path());
  ASSERT_TRUE(redirected.file) << (redirected.failure ? redirected.failure->what() : "");
  std::ifstream in(*redirected.file);
  std::string body((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(body.find("\"ok\""), std::string::npos) << body;
}

TEST_F(DownloadNginx, FailuresLeaveNoFile) {
  auto missing = fetch("https://api.wren.test/missing.bin", host_->address(), dir_.path());
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(*missing.failure, Failure::status(404));

  // 4 KiB a second against a 64 KiB file: the overall limit passes first.
  auto slow = fetch("https://api.wren.test/slow/big.bin", host_->address(), dir_.path(), 5s, 0.6s);
  ASSERT_TRUE(slow.failure);
  EXPECT_EQ(*slow.failure, Failure(FKind::stalled));
  EXPECT_LT(slow.elapsed, 0.6s + test::loadSlack);

  // Both delays fall well before the transfer could finish or a limit could pass. At zero the
  // download never runs, so it must report no progress.
  for (auto after : {0ms, 300ms}) {
    auto cancelled = fetch("https://api.wren.test/slow/big.bin", host_->address(), dir_.path(), 5s, 30s, after);
    ASSERT_TRUE(cancelled.failure) << after.count();
    EXPECT_EQ(*cancelled.failure, Failure(FKind::cancelled)) << after.count() << " " << cancelled.failure->what();
    EXPECT_LT(cancelled.elapsed, after + test::loadSlack);
    if (after == 0ms) {
      EXPECT_TRUE(cancelled.progress.empty());
    }
  }
  // Cancelled between two reads of the body, while no wait is pending.
  auto between = fetch("https://api.wren.test/plain/big.bin", host_->address(), dir_.path(), 5s, 10s, {}, {}, true);
  ASSERT_TRUE(between.failure);
  EXPECT_EQ(*between.failure, Failure(FKind::cancelled)) << between.failure->what();
  EXPECT_EQ(between.progress.size(), 1u);
  // Checked once at the end, since every download above shares this directory.
  EXPECT_EQ(filesIn(dir_.path()), 0u);
}

// A size limit ends a body that passes it, announced or not, and keeps no file; a body of exactly
// the limit is kept.
TEST_F(DownloadNginx, SizeLimit) {
  constexpr std::uint64_t size = 300 * 1024;
  struct Case {
    std::uint64_t limit;
    // The limit is inclusive: 307200 bytes pass a limit of 307200 but not one of 307199.
    bool kept;
  } cases[] = {{size - 1, false}, {100 * 1024, false}, {size, true}};
  for (const auto& c : cases) {
    auto r = fetch("https://api.wren.test/plain/big.bin", host_->address(), dir_.path(), 5s, 10s, {}, c.limit);
    EXPECT_EQ(r.file.has_value(), c.kept) << c.limit;
    if (!c.kept) {
      ASSERT_TRUE(r.failure) << c.limit;
      EXPECT_EQ(*r.failure, Failure(FKind::tooLarge)) << c.limit;
    }
    // A kept file is removed so that the count below must be zero in every pass.
    if (r.file) std::filesystem::remove(*r.file);
    EXPECT_EQ(filesIn(dir_.path()), 0u) << c.limit;
  }

  // Without a length announced: the body is ended as it grows past the limit.
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // 3e8 is hexadecimal for 1000, so the body is three chunks, 3000 bytes in all. A limit of 1500
  // is passed within the second chunk, and 3000 is met exactly.
  for (int i = 0; i < 3; ++i) chunked += "3e8\r\n" + std::string(1000, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  for (auto [limit, kept] : {std::pair<std::uint64_t, bool>{1500, false}, {3000, true}}) {
    test::ScriptedTlsServer server(chain(), chunked);
    auto r = fetch("https://api.wren.test:" + std::to_string(server.port()) + "/x", "127.0.0.1", dir_.path(), 5s,
                   10s, {}, limit);
    EXPECT_EQ(r.file.has_value(), kept) << limit << " " << (r.failure ? r.failure->what() : "");
    if (!kept) {
      ASSERT_TRUE(r.failure) << limit;
      EXPECT_EQ(*r.failure, Failure(FKind::tooLarge)) << limit;
      // Bytes beyond the limit must not be reported, even when the read that brought them is what
      // ended the download.
      for (const auto& p : r.progress) EXPECT_LE(p.received, static_cast<std::int64_t>(limit));
    }
    if (r.file) std::filesystem::remove(*r.file);
    EXPECT_EQ(filesIn(dir_.path()), 0u) << limit;
  }
}

TEST(Download, SilentPeerStallsAtTheIdleLimit) {
  test::TempDir dir;
  // The peer completes the handshake and then sends nothing, so the connection succeeds and only
  // the idle limit can end the wait.
  test::ScriptedTlsServer silent(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  auto url = "https://api.wren.test:" + std::to_string(silent.port()) + "/x";
  auto r = fetch(url, "127.0.0.1", dir.path(), 0.4s, 30s);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(*r.failure, Failure(FKind::stalled));
  // The lower bound shows that the download really waited and didn't fail at once; it sits a
  // little under 0.4 s to allow for timing.
  EXPECT_GE(r.elapsed, 0.35s);
  EXPECT_LT(r.elapsed, 0.4s + test::loadSlack);
  EXPECT_EQ(filesIn(dir.path()), 0u);

  // A refused connection fails as other, which keeps it apart from a peer that went quiet.
  auto refused = fetch("https://api.wren.test:" + std::to_string(test::closedPort()) + "/x", "127.0.0.1", dir.path());
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->kind(), FKind::other);
}

TEST(Download, ProgressFraction) {
  struct Case {
    Download::Progress p;
    std::optional<double> fraction;
  } cases[] = {{{50, 100}, 0.5}, {{150, 100}, 1.0}, {{10, std::nullopt}, std::nullopt}, {{10, 0}, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(c.p.fraction(), c.fraction) << c.p.received;
}

}  // namespace
}  // namespace downloadTest
}  // namespace wren
