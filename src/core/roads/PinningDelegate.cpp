#include "core/roads/PinningDelegate.h"

#include "platform/async/Clock.h"
#include "platform/tls/ServerTrust.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace wren {
namespace {

struct Refused {
  std::mutex lock;
  std::map<std::string, std::chrono::system_clock::time_point> at;
};

Refused& refused() {
  static Refused memory;
  return memory;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

PinningDelegate::PinningDelegate(PinSet pinSet, const Clock* clock) : pinSet_(std::move(pinSet)), clock_(clock) {}

std::chrono::system_clock::time_point PinningDelegate::now() const {
  return clock_ ? clock_->wallNow() : std::chrono::system_clock::now();
}

http::Disposition PinningDelegate::didReceive(const http::AuthChallenge& challenge) {
  using D = http::Disposition;
  if (challenge.method != http::AuthChallenge::Method::serverTrust || !challenge.trust) return D::performDefaultHandling;
  auto at = now();
  auto chain = challenge.trust->evaluate(challenge.host);
  if (!chain) {
    noteRefused(challenge.host, at);
    return D::cancelAuthenticationChallenge;
  }
  if (!pinSet_.applies(challenge.host, at)) return D::useCredential;
  if (pinSet_.matches(*chain)) return D::useCredential;
  noteRefused(challenge.host, at);
  return D::cancelAuthenticationChallenge;
}

void PinningDelegate::noteRefused(std::string_view host, std::chrono::system_clock::time_point at) {
  auto& memory = refused();
  std::lock_guard guard(memory.lock);
  memory.at[lower(host)] = at;
}

bool PinningDelegate::refusedRecently(const std::optional<std::string>& host,
                                      std::chrono::system_clock::time_point now) {
  if (!host) return false;
  auto& memory = refused();
  std::lock_guard guard(memory.lock);
  auto it = memory.at.find(lower(*host));
  if (it == memory.at.end()) return false;
  return now - it->second < refusalMemory;
}

}  // namespace wren
