/*
 * Runs a real `ApiClient` on an io_context that the test's own thread drives. Requests go through
 * the pipeline in the seams, by default one that sends each call once to the first candidate URL.
 * `run` spawns an operation on the client's executor and `drive` turns the context until a
 * completion handler sets a flag. Settings and secrets live in a temporary directory owned by the
 * object.
 */
#include "support/core/LiveApiClient.h"

#include "core/store/FileSecretStore.h"
#include "platform/http/UrlSession.h"

namespace wren::test {

boost::asio::awaitable<RoadReply> BaseRoadPipeline::perform(ApiClient& client, ApiCall call) {
  auto building = client.requestHeaders(call.method, call.path, call.body, call.authenticated, call.bearer);
  RoadHeaders headers = co_await std::move(building);
  auto urls = client.candidateURLs(call.path, std::nullopt);
  if (urls.empty()) throw ApiError::network("Can’t reach Wren right now. Check your connection and try again.");
  http::Request request;
  request.method = call.method;
  request.url = urls.front();
  request.headers.assign(headers.begin(), headers.end());
  request.body = call.body.value_or(Bytes{});
  auto session = client.useSession();
  std::optional<http::Response> response;
  // A transport error leaves `response` empty, so it ends in the same network error as having no
  // URL. An HTTP error status is still a response and is returned as a reply.
  try {
    auto exchange = session->data(std::move(request));
    response = co_await std::move(exchange);
  } catch (const http::UrlError&) {
  }
  if (!response) throw ApiError::network("Can’t reach Wren right now. Check your connection and try again.");
  RoadReply reply;
  reply.status = response->status;
  reply.body = std::move(response->body);
  reply.headers = std::move(response->headers);
  reply.url = urls.front();
  co_return reply;
}

namespace {

ApiClient::Seams baseRoadSeams() {
  ApiClient::Seams seams;
  seams.pipeline = std::make_shared<BaseRoadPipeline>();
  return seams;
}

}  // namespace

LiveApiClient::LiveApiClient() : LiveApiClient(ApiClient::Config::app("1.2.3"), baseRoadSeams()) {}

LiveApiClient::LiveApiClient(ApiClient::Seams seams)
    : LiveApiClient(ApiClient::Config::app("1.2.3"),
                    [&] {
                      // Filled in here because the constructor this delegates to passes a null
                      // pipeline on unchanged.
                      if (!seams.pipeline) seams.pipeline = std::make_shared<BaseRoadPipeline>();
                      return std::move(seams);
                    }()) {}

LiveApiClient::LiveApiClient(ApiClient::Config config, ApiClient::Seams seams, net::ResolverConfig names)
    : environment(clock, std::move(names)),
      keychain("test.wren.live", std::make_shared<FileSecretStore>(dir.path(), "items")),
      work_(boost::asio::make_work_guard(ctx)) {
  defaults = std::make_unique<SettingsStore>(dir.path() / "defaults.json");
  if (!seams.netKey) seams.netKey = [] { return std::string("wifi"); };
  client = std::make_unique<ApiClient>(environment.env, ctx.get_executor(), *defaults, std::move(config), keychain,
                                       nullptr, std::move(seams));
}

// The order matters: the client is stopped while the context can still run its coroutines, then
// destroyed, and only then is the guard dropped. The last run gives leftover handlers up to two
// seconds and returns sooner if none remain. A failed or late stop is ignored, since a destructor
// must not throw.
LiveApiClient::~LiveApiClient() {
  try {
    run(client->stop(), std::chrono::seconds(10));
  } catch (const std::exception&) {
  }
  client.reset();
  work_.reset();
  ctx.run_for(std::chrono::seconds(2));
}

// The flag is set by handlers that run inside this loop on the calling thread, so a plain bool is
// enough. It is tested before the deadline, so an operation that finishes just as the limit passes
// still counts as done.
bool LiveApiClient::drive(const bool& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A stopped context returns at once without running handlers until it is restarted.
    if (ctx.stopped()) ctx.restart();
    // Short slices let the deadline be checked even when no handler becomes ready.
    ctx.run_one_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace wren::test
