#pragma once
// The tunnel as the model sees it, with more than one listener: the model keeps its one `onChange`
// listener, and the screens' adapter hears of every change as well (the tray icon, the Connection
// menu and the quit wait read the controller's own state, which the model does not publish). Every
// other member is passed straight through.

#include <functional>
#include <utility>
#include <vector>

#include "app/model/ModelTunnel.h"

namespace wren::ui {

class ObservedTunnel final : public ModelTunnel {
 public:
  /// `inner` must outlive this object. Main executor.
  explicit ObservedTunnel(ModelTunnel& inner) : inner_(inner) {
    inner_.onChange([this] {
      if (model_) model_();
      for (const auto& listener : listeners_) listener();
    });
  }
  ~ObservedTunnel() override { inner_.onChange(nullptr); }
  ObservedTunnel(const ObservedTunnel&) = delete;
  ObservedTunnel& operator=(const ObservedTunnel&) = delete;

  /// Adds a listener for the life of this object. Main executor.
  void listen(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

  const TunnelState& state() const override { return inner_.state(); }
  std::optional<WallTime> connectedSince() const override { return inner_.connectedSince(); }
  const std::optional<SharedStore::Outcome>& pendingOutcome() const override {
    return inner_.pendingOutcome();
  }
  bool permissionRefused() const override { return inner_.permissionRefused(); }
  void onChange(std::function<void()> changed) override { model_ = std::move(changed); }
  boost::asio::awaitable<void> load() override { return inner_.load(); }
  boost::asio::awaitable<void> connect(const TunnelPlan& plan, bool onDemand, bool killSwitch,
                                       bool blockLan) override {
    return inner_.connect(plan, onDemand, killSwitch, blockLan);
  }
  void disconnect() override { inner_.disconnect(); }
  void consumeOutcome() override { inner_.consumeOutcome(); }
  boost::asio::awaitable<void> updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                           std::string serverDescription) override {
    return inner_.updateRules(onDemand, killSwitch, blockLan, std::move(serverDescription));
  }
  boost::asio::awaitable<void> removeConfiguration() override { return inner_.removeConfiguration(); }
  boost::asio::awaitable<void> applySkip(const SkipUpdate& update) override {
    return inner_.applySkip(update);
  }
  boost::asio::awaitable<std::optional<std::string>> fetchPhase() override { return inner_.fetchPhase(); }
  boost::asio::awaitable<std::optional<Counters>> fetchCounters() override { return inner_.fetchCounters(); }
  boost::asio::awaitable<void> pullLastHop() override { return inner_.pullLastHop(); }
  boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> probeOutside(
      const std::vector<LatencySignal::Candidate>& candidates) override {
    return inner_.probeOutside(candidates);
  }

 private:
  ModelTunnel& inner_;
  std::function<void()> model_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace wren::ui
