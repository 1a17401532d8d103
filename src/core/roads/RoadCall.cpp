#include "core/roads/RoadCall_p.h"

namespace wren::roadcall {

RoadReply checked(RoadReply reply, const RoadLimits& limits) {
  if (reply.body.size() > limits.maxBody) {
    throw RoadFailure(RoadFailure::Kind::tooLarge, std::to_string(reply.body.size()) + " bytes");
  }
  return reply;
}

void rethrow(std::exception_ptr error, bool cancelled,
             const std::function<std::optional<RoadFailure>(std::exception_ptr, bool)>& known) {
  if (auto f = known(error, cancelled)) throw *f;
  try {
    std::rethrow_exception(error);
  } catch (const RoadFailure&) {
    throw;
  } catch (const std::exception& e) {
    throw RoadFailure(cancelled ? RoadFailure::Kind::cancelled : RoadFailure::Kind::connect, e.what());
  } catch (...) {
    throw RoadFailure(cancelled ? RoadFailure::Kind::cancelled : RoadFailure::Kind::connect);
  }
}

}  // namespace wren::roadcall
