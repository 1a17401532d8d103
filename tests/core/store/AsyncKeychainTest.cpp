// Keychain calls from a "GUI" executor run on the blocking pool: while a call waits on a slow
// keyring, the executor keeps running other work.
#include "core/store/AsyncKeychain.h"

#include "platform/async/BlockingPool.h"
#include "platform/fs/ReentrantFileLock.h"

#include "support/TempDir.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wren {
namespace asyncKeychainTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A keyring that holds every read until the test opens it, as a locked keyring waits on its user.
class SlowStore final : public SecretStore {
 public:
  Read read(std::string_view) override {
    std::unique_lock guard(lock_);
    readerThread = std::this_thread::get_id();
    // Bounded: a test that ran the call on the waiting thread itself fails instead of hanging.
    if (!opened_.wait_for(guard, 5s, [&] { return open_; })) return {Read::Status::failed, std::nullopt};
    return {Read::Status::found, Bytes{'o', 'k'}};
  }
  bool write(std::string_view, ByteView) override { return true; }
  bool remove(std::span<const std::string_view>) override { return true; }
  bool eraseAll() override { return true; }
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    opened_.notify_all();
  }
  std::thread::id readerThread;

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(AsyncKeychain, CallFromTheGuiExecutorDoesNotBlockIt) {
  test::TempDir dir;
  auto store = std::make_shared<SlowStore>();
  Keychain keychain("test.wren", store, std::make_shared<fs::ReentrantFileLock>(dir.path() / "lock"), false);
  BlockingPool pool(1);
  AsyncKeychain async(keychain, pool);

  asio::io_context gui;
  std::optional<Bytes> result;
  bool done = false;
  asio::co_spawn(gui, async.data(Keychain::Key::accessToken), [&](std::exception_ptr e, std::optional<Bytes> b) {
    ASSERT_FALSE(e);
    result = std::move(b);
    done = true;
  });
  // Other GUI work: ticks that keep posting themselves; the tenth opens the keyring.
  int ticks = 0;
  std::function<void()> tick = [&] {
    if (++ticks == 10) store->open();
    if (!done && ticks < 100000) asio::post(gui, tick);
  };
  asio::post(gui, tick);
  gui.run_for(10s);

  ASSERT_TRUE(done);
  EXPECT_GE(ticks, 10);  // the executor kept running while the call waited
  ASSERT_TRUE(result);
  EXPECT_EQ(asString(*result), "ok");
  EXPECT_NE(store->readerThread, std::this_thread::get_id());
}

}  // namespace
}  // namespace asyncKeychainTest
}  // namespace wren
