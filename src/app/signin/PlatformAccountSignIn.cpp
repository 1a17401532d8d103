/*
 * Passes a sign-in request from the host to the provider and brings the answer back. The start
 * method numbers each request, and the callback carries that number to finished, which either
 * spawns the host's sign-in as a task or shows the error.
 */
#include "app/signin/PlatformAccountSignIn.h"

#include "platform/async/TaskSet.h"

namespace wren {

PlatformAccountCoordinator::PlatformAccountCoordinator(boost::asio::any_io_executor executor,
                                                       PlatformAccountProvider& provider)
    : provider_(provider), tasks_(std::make_unique<TaskSet>(std::move(executor))), alive_(std::make_shared<bool>(true)) {}

PlatformAccountCoordinator::~PlatformAccountCoordinator() { *alive_ = false; }

bool PlatformAccountCoordinator::inFlight() const { return inFlight_.has_value(); }

void PlatformAccountCoordinator::start(const std::shared_ptr<PlatformAccountHost>& host) {
  host_ = host;
  PlatformAuthorizationRequest request{{"email"}, host->beginPlatformSignIn()};
  const std::uint64_t id = ++nextRequest_;
  // An earlier request is let go without being cancelled; its answer, if any, still arrives below.
  inFlight_ = id;
  host->raiseWindow();
  std::weak_ptr<bool> alive = alive_;
  // The callback holds a bare this, so it checks the shared flag before touching a member; an
  // answer that comes after the destructor is dropped.
  provider_.perform(std::move(request), [this, alive, id](PlatformAccountProvider::Result result) {
    auto a = alive.lock();
    if (!a || !*a) return;
    finished(id, std::move(result));
  });
}

void PlatformAccountCoordinator::finished(std::uint64_t request, PlatformAccountProvider::Result result) {
  // If request 1 answers after request 2 has started, the slot keeps 2.
  if (inFlight_ == request) inFlight_.reset();
  auto host = host_.lock();
  if (auto* auth = std::get_if<PlatformAuthorization>(&result)) {
    if (!host) return;
    // Host and authorization are parameters, not captures, so they live in the coroutine's frame
    // after the temporary lambda is gone.
    tasks_->spawn([](std::shared_ptr<PlatformAccountHost> host, PlatformAuthorization auth) -> boost::asio::awaitable<void> {
      auto signingIn = host->signIn(std::move(auth));
      co_await std::move(signingIn);
    }(host, std::move(*auth)));
    return;
  }
  const auto& error = std::get<PlatformAuthorizationError>(result);
  if (error.code == PlatformAuthorizationError::cancelledCode || !host) return;
  host->showError("Couldn't sign in", error.description);
}

boost::asio::awaitable<void> PlatformAccountCoordinator::stop() { co_await tasks_->stop(); }

}  // namespace wren
