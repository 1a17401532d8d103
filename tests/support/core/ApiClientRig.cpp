/*
 * Builds an API client over a virtual clock and drives it step by step from the test's thread.
 * settle runs what is ready and waits in real time for the blocking pool; driveUntil and advance
 * call it between jumps from one timer deadline to the next. Destruction stops the client through
 * the same loop before the members it uses go away.
 */
#include "support/core/ApiClientRig.h"

#include "platform/async/BlockingPool.h"
#include "platform/fs/ReentrantFileLock.h"
#include "platform/http/UrlSession.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace wren::test {

Keychain fileKeychain(const TempDir& dir, std::string service) {
  Keychain::Options o;
  o.service = std::move(service);
  o.directory = dir.path() / "keychain";
  o.backend = Keychain::Backend::file;
  o.report = [](std::string_view) {};
  return Keychain::open(o);
}

ApiClient::Config ApiClientRig::testConfig() {
  ApiClient::Config c;
  c.baseURL = "https://api.wren.test";
  c.appVersion = "1.2.3";
  c.platform = "linux";
  return c;
}

ApiClientRig::ApiClientRig(ApiClient::Config config, bool givenSession, ApiClient::Seams seams)
    : keychain(fileKeychain(dir)) {
  build(std::move(config), givenSession, std::move(seams));
}

ApiClientRig::ApiClientRig(std::shared_ptr<SecretStore> store, ApiClient::Config config)
    : keychain("test.wren.api", std::move(store), std::make_shared<fs::ReentrantFileLock>(dir.path() / "lock"),
               false) {
  build(std::move(config), false, {});
}

void ApiClientRig::build(ApiClient::Config config, bool givenSession, ApiClient::Seams seams) {
  defaults = std::make_unique<SettingsStore>(dir.path() / "defaults.json");
  pipeline = std::make_shared<FakePipeline>(clock);
  // Seams from the caller win; the rig's own pipeline is created either way, but then the client
  // does not use it.
  if (!seams.pipeline) seams.pipeline = pipeline;
  if (!seams.netKey) seams.netKey = [] { return std::string("wifi"); };
  std::shared_ptr<http::UrlSession> session;
  if (givenSession) session = std::make_shared<http::UrlSession>();
  client = std::make_unique<ApiClient>(environment.env, ctx.get_executor(), *defaults, std::move(config), keychain,
                                       std::move(session), std::move(seams));
}

ApiClientRig::~ApiClientRig() {
  if (!client) return;
  // The stop coroutine needs the rig to drive it, for up to a minute of virtual time. The last
  // settle runs handlers still queued after the client is gone.
  auto stopped = spawn(client->stop());
  driveUntil([&] { return stopped->done; }, std::chrono::minutes(1));
  client.reset();
  settle();
}

void ApiClientRig::settle() {
  for (int round = 0; round < 100000; ++round) {
    clock.runUntilIdle();
    if (environment.blocking.inFlight() == 0) {
      // What the pool handed back just before the count dropped is queued: run it too.
      clock.runUntilIdle();
      if (environment.blocking.inFlight() == 0) return;
    }
    // A context that ran out of work stays stopped, and run_one_for would return at once without
    // waiting for the pool's next handler.
    if (ctx.stopped()) ctx.restart();
    ctx.run_one_for(std::chrono::milliseconds(20));
  }
}

bool ApiClientRig::driveUntil(const std::function<bool()>& done, Clock::Duration limit) {
  auto start = clock.monoNow();
  for (int step = 0; step < 1000000; ++step) {
    settle();
    if (done()) return true;
    auto next = clock.nextDeadline();
    // The limit is checked before time moves: with a limit of 60 s and the next timer 75 s after
    // the start, this returns false and leaves the clock where it was.
    if (!next || *next - start > limit) return false;
    clock.advance(*next - clock.monoNow());
  }
  return false;
}

void ApiClientRig::advance(Clock::Duration d) {
  auto target = clock.monoNow() + d;
  settle();
  // Going deadline by deadline lets a timer set along the way fire in its turn. Advancing 10 s
  // with a timer at 3 s whose handler sets another for 4 s later stops at 3, 7 and 10.
  for (;;) {
    auto next = clock.nextDeadline();
    if (!next || *next > target) break;
    clock.advance(*next - clock.monoNow());
    settle();
  }
  clock.advance(target - clock.monoNow());
  settle();
}

void ApiClientRig::put(Keychain::Key key, std::optional<std::string> text) { keychain.set(text, key); }

std::optional<std::string> ApiClientRig::item(Keychain::Key key) const { return keychain.string(key); }

}  // namespace wren::test
