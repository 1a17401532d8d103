// The skip list's bulk resolution through the environment's resolver: the one file of the list that
// runs coroutines.
#include "core/split/SkipList.h"

#include "core/env/Environment.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/TaskSet.h"
#include "platform/async/Within.h"
#include "platform/net/Resolver.h"

#include <boost/asio/this_coro.hpp>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <set>

namespace wren::SkipList {
namespace {

struct Gather {
  explicit Gather(std::size_t n) : answers(n), left(n) {}
  std::vector<std::vector<std::string>> answers;
  std::atomic<std::size_t> left;
  OnceEvent done;
};

boost::asio::awaitable<void> one(std::shared_ptr<Gather> g, std::size_t k, std::string name, const Environment& env,
                                 std::chrono::milliseconds limit) {
  try {
    auto addresses = co_await within(env.clock, limit, env.resolver.lookup(name, 0));
    std::vector<RawAddress> raw;
    for (const auto& a : addresses) {
      if (a.is_v4()) {
        auto b = a.to_v4().to_bytes();
        raw.push_back({AF_INET, {b.begin(), b.end()}});
      } else {
        auto b = a.to_v6().to_bytes();
        raw.push_back({AF_INET6, {b.begin(), b.end()}});
      }
    }
    g->answers[k] = lookup(name, [&raw](const std::string&) { return raw; });
  } catch (...) {
    // Not found, failed or too late: adds nothing, as a resolver error does.
  }
  if (--g->left == 0) g->done.set();
}

}  // namespace

boost::asio::awaitable<std::vector<std::string>> resolve(std::vector<std::string> siteList, const Environment& env,
                                                         std::chrono::milliseconds timeLimit) {
  std::vector<std::string> names;
  for (const auto& site : siteList) {
    names.push_back(site);
    names.push_back("www." + site);
  }
  std::vector<std::string> out;
  if (names.empty()) co_return out;
  auto gather = std::make_shared<Gather>(names.size());
  {
    // One strand for every look-up: `left` and the slots are touched one task at a time.
    auto ex = co_await boost::asio::this_coro::executor;
    TaskSet lookups(ex);
    for (std::size_t k = 0; k < names.size(); ++k) lookups.spawn(one(gather, k, names[k], env, timeLimit));
    co_await gather->done.wait();
    co_await lookups.stop();
  }
  std::set<std::string> seen;
  for (auto& list : gather->answers)
    for (auto& address : list)
      if (seen.insert(address).second) out.push_back(std::move(address));
  co_return out;
}

}  // namespace wren::SkipList
