#pragma once
// Tells the provider when a silent tunnel warrants asking the service why (a spent quota, say):
// nothing received for `silence` seconds while enough was sent, or a stale handshake while enough
// was sent recently; at most once per `retry` seconds. A gap longer than `sleepGap` between samples
// (the machine slept) restarts the watch. A plain value fed by its owner with one clock's seconds.

#include <cstdint>
#include <optional>

namespace wren {

class QuotaWatch {
 public:
  QuotaWatch(double silence, std::int64_t minSentBytes, double retry, double staleHandshake)
      : silence(silence), minSentBytes(minSentBytes), retry(retry), staleHandshake(staleHandshake) {}

  double silence;
  std::int64_t minSentBytes;
  double retry;
  double staleHandshake;
  double sleepGap = 60;

  /// True when the caller should ask the service now. `handshakeAge` in seconds, when known.
  bool shouldAsk(std::int64_t rx, std::int64_t tx, double now, std::optional<double> handshakeAge);

 private:
  std::int64_t lastRx_ = -1;
  double silentSince_ = 0;
  std::int64_t txAtSilence_ = 0;
  std::optional<double> lastAsked_;
  std::int64_t txMark_ = -1;
  double txMarkAt_ = 0;
  std::int64_t sentLastWindow_ = 0;
  std::optional<double> lastSample_;
};

}  // namespace wren
