#include "core/roads/EdgeWebSocketFramer.h"

#include "platform/random/Random.h"

#include <algorithm>
#include <array>

namespace wren {

EdgeWebSocketFramer::EdgeWebSocketFramer(Options options, Random& random)
    : options_(std::move(options)), random_(random) {}

Bytes EdgeWebSocketFramer::start() {
  key_ = EdgeTunnel::newKey(random_);
  return EdgeTunnel::upgradeRequest(options_.host, key_);
}

EdgeWebSocketFramer::Actions EdgeWebSocketFramer::handleInput(ByteView received) {
  Actions actions;
  if (failed_) return actions;
  buffer_.insert(buffer_.end(), received.begin(), received.end());
  if (!upgraded_) {
    static constexpr std::array<std::uint8_t, 4> blank{'\r', '\n', '\r', '\n'};
    // Bytes searched before hold no blank line: only their last three may begin one with the new
    // bytes, so an edge sending a byte at a time costs a constant search per read.
    auto from = headSearched_ > blank.size() - 1 ? headSearched_ - (blank.size() - 1) : 0;
    auto end =
        std::search(buffer_.begin() + static_cast<std::ptrdiff_t>(from), buffer_.end(), blank.begin(), blank.end());
    headSearched_ = buffer_.size();
    if (end == buffer_.end()) {
      if (buffer_.size() > maxHead) {
        failed_ = true;
        actions.failed = std::errc::protocol_error;
        buffer_.clear();
      }
      return actions;
    }
    std::string head(buffer_.begin(), end);
    buffer_.erase(buffer_.begin(), end + 4);
    auto reply = EdgeTunnel::parseUpgrade(head);
    if (!reply) {
      failed_ = true;
      actions.failed = std::errc::protocol_error;
      return actions;
    }
    // Reported before the status is judged, so the exchange can name a refusal whatever it was.
    if (options_.box) options_.box->set(reply->status, reply->ticket);
    if (reply->status != 101 || reply->accept != EdgeTunnel::accept(key_)) {
      failed_ = true;
      actions.failed = reply->status == 429 ? std::errc::device_or_resource_busy : std::errc::connection_refused;
      return actions;
    }
    upgraded_ = true;
    actions.ready = true;
  }
  // Frames that came in the same read as the reply head are handled now, not lost.
  frames(actions);
  return actions;
}

void EdgeWebSocketFramer::frames(Actions& actions) {
  EdgeTunnel::Frames parsed;
  try {
    parsed = EdgeTunnel::parseFrames(buffer_);
  } catch (const EdgeTunnel::FrameFailure&) {
    failed_ = true;
    actions.failed = std::errc::message_size;
    buffer_.clear();
    return;
  }
  for (auto& f : parsed.frames) {
    switch (f.kind) {
      case EdgeTunnel::Frame::Kind::data:
        actions.up.insert(actions.up.end(), f.payload.begin(), f.payload.end());
        break;
      case EdgeTunnel::Frame::Kind::ping: {
        std::array<std::uint8_t, 4> mask{};
        random_.fill(mask);
        auto pong = EdgeTunnel::frame(10, f.payload, mask);
        actions.down.insert(actions.down.end(), pong.begin(), pong.end());
        break;
      }
      case EdgeTunnel::Frame::Kind::close: {
        // Answered without a status code; the end of the exchange is the transport's to see.
        std::array<std::uint8_t, 4> mask{};
        random_.fill(mask);
        auto close = EdgeTunnel::frame(8, {}, mask);
        actions.down.insert(actions.down.end(), close.begin(), close.end());
        break;
      }
      case EdgeTunnel::Frame::Kind::other: break;
    }
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(parsed.consumed));
}

Bytes EdgeWebSocketFramer::handleOutput(ByteView fromAbove) {
  Bytes out;
  while (!fromAbove.empty()) {
    auto chunk = fromAbove.first(std::min(fromAbove.size(), maxChunk));
    std::array<std::uint8_t, 4> mask{};
    random_.fill(mask);
    auto f = EdgeTunnel::frame(2, chunk, mask);
    out.insert(out.end(), f.begin(), f.end());
    fromAbove = fromAbove.subspan(chunk.size());
  }
  return out;
}

}  // namespace wren
