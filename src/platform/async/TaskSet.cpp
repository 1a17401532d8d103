/*
 * Runs coroutines in the background and tracks them in a map of cores. Spawning registers a core
 * under a fresh id and then starts it; its completion callback reports a failure, removes the id
 * and, once the set is closed and the map empty, sets the event that stopping awaits. The map and
 * the closed flag are guarded by one mutex, which is released before any core is cancelled.
 */
#include "platform/async/TaskSet.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/async/Aborted.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/TaskCore.h"

namespace wren {

struct TaskSet::State {
  std::mutex mutex;
  bool closed = false;
  std::uint64_t nextId = 0;
  std::map<std::uint64_t, std::shared_ptr<asyncdetail::TaskCore>> running;
  // Set once the set is closed and empty.
  OnceEvent drained;
};

namespace {

// Copies the owners under the lock so that callers can cancel without holding it: the completion
// callback locks the same non-recursive mutex.
std::vector<std::shared_ptr<asyncdetail::TaskCore>> snapshot(TaskSet::State& s) {
  std::lock_guard lock(s.mutex);
  std::vector<std::shared_ptr<asyncdetail::TaskCore>> out;
  for (auto& [id, core] : s.running) out.push_back(core);
  return out;
}

}  // namespace

namespace {

void reportToStderr(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "background task failed\n");
  }
}

}  // namespace

TaskSet::TaskSet(boost::asio::any_io_executor executor, Report report)
    : executor_(std::move(executor)), report_(report ? std::move(report) : Report(reportToStderr)),
      state_(std::make_shared<State>()) {}

TaskSet::~TaskSet() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  for (auto& core : snapshot(*state_)) core->cancel();
}

bool TaskSet::spawn(boost::asio::awaitable<void> task) {
  return spawn(executor_, std::move(task));
}

bool TaskSet::spawn(boost::asio::any_io_executor executor, boost::asio::awaitable<void> task) {
  auto core = std::make_shared<asyncdetail::TaskCore>();
  std::uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
    id = state_->nextId++;
    // Registered before the start, so that a task ending at once finds its entry to erase; a late
    // entry would stay and keep the set from draining.
    state_->running.emplace(id, core);
  }
  // Held weakly, so a task that ends after the set is gone still reports its error and then skips
  // the bookkeeping.
  std::weak_ptr<State> weak = state_;
  core->start(std::move(executor), std::move(task), [weak, id, report = report_](std::exception_ptr error) {
    if (error && !isOperationAborted(error)) report(error);
    auto state = weak.lock();
    if (!state) return;
    bool drained = false;
    {
      std::lock_guard lock(state->mutex);
      state->running.erase(id);
      drained = state->closed && state->running.empty();
    }
    if (drained) state->drained.set();
  });
  return true;
}

void TaskSet::cancelAll() {
  for (auto& core : snapshot(*state_)) core->cancel();
}

namespace {

boost::asio::awaitable<void> stopSet(std::shared_ptr<TaskSet::State> state) {
  bool drained = false;
  {
    std::lock_guard lock(state->mutex);
    state->closed = true;
    // With nothing running, no later completion would set the event, so it is set here.
    drained = state->running.empty();
  }
  if (drained) state->drained.set();
  for (auto& core : snapshot(*state)) core->cancel();
  co_await state->drained.wait();
}

}  // namespace

// The coroutine frame owns the state rather than using `this`.
boost::asio::awaitable<void> TaskSet::stop() {
  return stopSet(state_);
}

std::size_t TaskSet::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->running.size();
}

}  // namespace wren
