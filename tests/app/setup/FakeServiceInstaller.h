/*
 * Hands out increasing request ids and remembers which delegate asked for which id, so a test can
 * answer a request by its id later. The answers that go through deliver are posted to the executor
 * and look the delegate up only when they run, which lets forget silence answers already queued.
 * The queued handlers hold a bare pointer to this object, so it must outlive them.
 */
#pragma once
// A service installer the test scripts: it records every request and delivers the answers the test
// gives, on the executor, never inline.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/service/ServiceInstaller.h"

namespace wren::test {

class FakeServiceInstaller final : public ServiceInstaller {
 public:
  struct Request {
    RequestId id;
    bool activation;
  };

  explicit FakeServiceInstaller(boost::asio::any_io_executor ex) : ex_(std::move(ex)) {}

  /// When set, every properties request is answered with these builds (then finished).
  std::optional<std::vector<InstalledService>> autoProperties;

  std::vector<Request> requests;
  int activations() const {
    int n = 0;
    for (auto& r : requests) n += r.activation;
    return n;
  }
  int propertyRequests() const { return static_cast<int>(requests.size()) - activations(); }
  // Searches from the newest request back; 0 means no activation yet, since ids start at 1.
  RequestId lastActivation() const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->activation) return it->id;
    }
    return 0;
  }

  RequestId submitActivation(Delegate& d) override { return add(d, true); }
  RequestId submitProperties(Delegate& d) override {
    RequestId id = add(d, false);
    if (autoProperties) {
      // Both answers are only queued here, properties first, so the caller gets the id before its
      // delegate hears about it.
      answerProperties(id, *autoProperties);
      finish(id, Result::completed);
    }
    return id;
  }
  void forget(Delegate& d) override {
    for (auto& [id, del] : delegates_) {
      // The entry stays with a null pointer, because deliver looks ids up with at(), which throws
      // for a missing one.
      if (del == &d) del = nullptr;
    }
  }

  // --- answers
  ReplacementAction askReplacement(RequestId id, InstalledService existing, InstalledService replacement) {
    // Called directly rather than posted, as the test needs the returned action; the delegate must
    // not have been forgotten.
    return delegates_.at(id)->replacing(id, existing, replacement);
  }
  void needsApproval(RequestId id) {
    deliver(id, [](Delegate& d, RequestId i) { d.needsUserApproval(i); });
  }
  void answerProperties(RequestId id, std::vector<InstalledService> builds) {
    deliver(id, [builds](Delegate& d, RequestId i) { d.foundProperties(i, builds); });
  }
  void finish(RequestId id, Result result, int raw = 0) {
    deliver(id, [result, raw](Delegate& d, RequestId i) { d.finished(i, result, raw); });
  }
  void fail(RequestId id, long code) {
    deliver(id, [code](Delegate& d, RequestId i) { d.failed(i, code, "failed " + std::to_string(code)); });
  }

 private:
  RequestId add(Delegate& d, bool activation) {
    RequestId id = ++next_;
    delegates_[id] = &d;
    requests.push_back({id, activation});
    return id;
  }
  void deliver(RequestId id, std::function<void(Delegate&, RequestId)> f) {
    boost::asio::post(ex_, [this, id, f = std::move(f)] {
      if (auto* d = delegates_.at(id)) f(*d, id);
    });
  }

  boost::asio::any_io_executor ex_;
  RequestId next_ = 0;
  std::map<RequestId, Delegate*> delegates_;
};

}  // namespace wren::test
