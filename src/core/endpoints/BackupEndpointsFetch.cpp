// The asynchronous half of the endpoint lists: downloading one source and the race over many.
#include "core/endpoints/BackupEndpoints.h"

#include "core/env/Environment.h"
#include "platform/async/Clock.h"
#include "platform/async/OnceEvent.h"
#include "platform/deploy/Deployment.h"
#include "platform/http/UrlSession.h"
#include "platform/text/Ascii.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>

namespace wren::BackupEndpoints {
namespace {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

// --- One source

asio::awaitable<std::optional<EndpointList>> webSource(std::string url, bool doh, const RaceInputs& in) {
  try {
    Bytes body = co_await in.download(std::move(url));
    if (doh) {
      auto decoded = decodeDoH(body);
      if (!decoded) co_return std::nullopt;
      body = std::move(*decoded);
    }
    std::string text = asString(body);
    if (body.size() > maxSourceBytes || !ascii::validUtf8(text)) co_return std::nullopt;
    co_return verify(text, in.now, in.minVersion, in.keys);
  } catch (const std::exception&) {
    // Unreachable, refused, damaged or cancelled: this source simply has no list.
    co_return std::nullopt;
  }
}

asio::awaitable<std::optional<EndpointList>> boardSource(std::string host, const RaceInputs& in) {
  try {
    std::string note = co_await NostrMirror::place(std::move(host), in.groupKey, in.nostrRead);
    co_return verify(note, in.now, in.minVersion, in.keys);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// --- The race
//
// Every child runs on one strand and reports there, so the bookkeeping below needs no lock. The race
// itself waits for `ended`, which the last child to end sets.

struct Race : std::enable_shared_from_this<Race> {
  Race(asio::any_io_executor ex, Clock& clock, RaceInputs inputs, RaceOptions options)
      : strand(asio::make_strand(ex)), clock(clock), inputs(std::move(inputs)), options(options) {}

  struct Child {
    asio::cancellation_signal cancel;
    bool done = false;
  };

  Strand strand;
  Clock& clock;
  const RaceInputs inputs;
  const RaceOptions options;
  // Stable addresses: each signal's slot is bound to a running child.
  std::vector<std::unique_ptr<Child>> children;
  std::size_t running = 0;        // children not yet ended, the grace timer included
  std::size_t sourcesLeft = 0;    // sources not yet reported
  std::optional<EndpointList> best;
  bool graceStarted = false;
  bool ending = false;
  OnceEvent ended;

  // On the strand.
  void start(std::vector<asio::awaitable<std::optional<EndpointList>>> sources) {
    sourcesLeft = sources.size();
    for (auto& source : sources) {
      Child& child = add();
      asio::co_spawn(strand, std::move(source),
                     asio::bind_cancellation_slot(child.cancel.slot(), [self = shared_from_this(), &child](
                                                                           std::exception_ptr, std::optional<EndpointList> list) {
                       self->arrived(child, std::move(list));
                     }));
    }
  }

  Child& add() {
    children.push_back(std::make_unique<Child>());
    ++running;
    return *children.back();
  }

  void arrived(Child& child, std::optional<EndpointList> list) {
    child.done = true;
    if (list && !ending && (!best || list->version > best->version)) {
      best = std::move(list);
      if (!graceStarted) startGrace();
    }
    --sourcesLeft;
    // Nothing is left to wait for: the grace timer, if it runs, has no list left to let in.
    if (sourcesLeft == 0) stop();
    finished(child);
  }

  void startGrace() {
    graceStarted = true;
    Child& child = add();
    asio::co_spawn(strand, clock.sleep(secondsToDuration(options.grace.count())),
                   asio::bind_cancellation_slot(child.cancel.slot(), [self = shared_from_this(), &child](std::exception_ptr) {
                     // A cancelled sleep ends the race as well.
                     child.done = true;
                     self->stop();
                     self->finished(child);
                   }));
  }

  // Cancels every child still running, once; what they report afterwards is dropped.
  void stop() {
    if (ending) return;
    ending = true;
    for (auto& c : children) {
      if (!c->done) c->cancel.emit(asio::cancellation_type::terminal);
    }
  }

  void finished(Child& child) {
    child.done = true;
    if (--running == 0) ended.set();
  }
};

asio::awaitable<std::optional<EndpointList>> runRace(const Environment& env, std::vector<std::string> sources,
                                                     RaceInputs inputs, RaceOptions options) {
  if (!inputs.download) {
    DownloadOptions production;
    production.resolver = &env.resolver;
    inputs.download = downloader(std::move(production));
  }
  if (!inputs.nostrRead) inputs.nostrRead = NostrMirror::reader(env.clock, env.random, Deployment::compiled());
  auto ex = co_await asio::this_coro::executor;
  auto race = std::make_shared<Race>(ex, env.clock, std::move(inputs), options);
  // The children read their inputs from the race, which outlives them all.
  std::vector<asio::awaitable<std::optional<EndpointList>>> tasks;
  for (const auto& source : sources) {
    if (source.starts_with(boardPrefix)) {
      tasks.push_back(boardSource(source.substr(boardPrefix.size()), race->inputs));
      continue;
    }
    bool doh = source.starts_with(dohPrefix);
    std::string url = doh ? source.substr(dohPrefix.size()) : source;
    if (!boost::urls::parse_uri(url)) continue;
    tasks.push_back(webSource(std::move(url), doh, race->inputs));
  }
  if (tasks.empty()) co_return std::nullopt;

  asio::post(race->strand, [race, tasks = std::move(tasks)]() mutable { race->start(std::move(tasks)); });
  bool cancelled = false;
  try {
    co_await race->ended.wait();
  } catch (const boost::system::system_error& e) {
    if (e.code() != asio::error::operation_aborted) throw;
    cancelled = true;
  }
  if (cancelled) {
    // The caller gave up: stop every child and wait for their ends, whatever further cancellation
    // arrives, since nothing the race started may outlive it.
    asio::post(race->strand, [race] { race->stop(); });
    for (;;) {
      co_await asio::this_coro::reset_cancellation_state();
      try {
        co_await race->ended.wait();
        break;
      } catch (const boost::system::system_error& e) {
        if (e.code() != asio::error::operation_aborted) throw;
      }
    }
    throw boost::system::system_error(asio::error::operation_aborted);
  }
  // The children are over: their reports, all made on the strand, are visible here.
  co_return std::move(race->best);
}

asio::awaitable<Bytes> downloadOnce(std::string url, DownloadOptions options) {
  http::SessionConfig config;
  config.requestTimeout = options.requestTimeout;
  config.resourceTimeout = options.resourceTimeout;
  config.trust = options.trust;
  config.resolver = options.resolver;
  config.resolve = options.resolve;
  http::UrlSession session(config);

  http::Request request;
  request.url = std::move(url);
  request.headers = {{"Accept", "application/json"}};
  std::optional<std::string> refusal;
  Bytes body;
  const std::size_t limit = options.limit;
  http::StreamHandler handler;
  handler.head = [&refusal, limit](const http::Response& head, std::optional<std::uint64_t> length) {
    if (head.status != 200) {
      refusal = "http status";
    } else if (length && *length > limit) {
      refusal = "too large";
    }
    return !refusal;
  };
  handler.body = [&refusal, &body, limit](ByteView piece) {
    // One byte past the limit is enough to know; nothing more is kept.
    std::size_t room = limit + 1 - body.size();
    body.insert(body.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(std::min(room, piece.size())));
    if (body.size() > limit) refusal = "too large";
    return !refusal;
  };
  co_await session.stream(std::move(request), std::move(handler));
  if (refusal) throw Refused(*refusal);
  co_return body;
}

}  // namespace

asio::awaitable<Bytes> download(std::string url, DownloadOptions options) {
  return downloadOnce(std::move(url), std::move(options));
}

Downloader downloader(DownloadOptions options) {
  return [options = std::move(options)](std::string url) { return downloadOnce(std::move(url), options); };
}

asio::awaitable<std::optional<EndpointList>> round(const Environment& env, std::vector<std::string> sources,
                                                   RaceInputs inputs, RaceOptions options) {
  return runRace(env, std::move(sources), std::move(inputs), options);
}

asio::awaitable<std::optional<EndpointList>> fetch(const Environment& env, std::vector<std::string> sources,
                                                   RaceInputs inputs, RaceOptions options) {
  std::vector<std::string> web;
  std::vector<std::string> boards;
  for (auto& s : sources) (s.starts_with(boardPrefix) ? boards : web).push_back(s);
  // Each race is made before it is awaited: g++ 12 mishandles arguments built inside a co_await.
  if (web.empty() || boards.empty()) {
    auto all = runRace(env, std::move(sources), std::move(inputs), options);
    auto list = co_await std::move(all);
    co_return list;
  }
  auto webRace = runRace(env, std::move(web), inputs, options);
  auto list = co_await std::move(webRace);
  if (list) co_return list;
  auto boardRace = runRace(env, std::move(boards), std::move(inputs), options);
  auto fromBoards = co_await std::move(boardRace);
  co_return fromBoards;
}

}  // namespace wren::BackupEndpoints
