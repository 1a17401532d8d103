/*
 * Builds the failure's message from kind, status and text, while kind, status and detail stay
 * readable on their own for code that branches on them.
 */
#include "core/roads/RoadFailure.h"

namespace wren {
namespace {

std::string describeFailure(RoadFailure::Kind kind, std::string text, int status) {
  std::string out(name(kind));
  // Status 0 means none; `refused` with 503 and "no route" reads "refused (503): no route".
  if (status != 0) out += " (" + std::to_string(status) + ")";
  if (!text.empty()) out += ": " + text;
  return out;
}

}  // namespace

// `detail` does not enter `what()`, so a log that wants it must read `detail()`.
RoadFailure::RoadFailure(Kind kind, std::string text, int status, std::string detail)
    : std::runtime_error(describeFailure(kind, std::move(text), status)), kind_(kind), status_(status), detail_(std::move(detail)) {}

std::string_view name(RoadFailure::Kind kind) {
  using K = RoadFailure::Kind;
  switch (kind) {
    case K::cancelled: return "cancelled";
    case K::timedOut: return "timed_out";
    case K::untrusted: return "untrusted";
    case K::connect: return "connect";
    case K::refused: return "refused";
    case K::busy: return "busy";
    case K::closed: return "closed";
    case K::malformed: return "malformed";
    case K::badRequest: return "bad_request";
    case K::tooLarge: return "too_large";
  }
  return "unknown";
}

}  // namespace wren
