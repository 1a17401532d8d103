/*
 * Sorts a round-trip time into a grade; 80 is already fair, 160 already poor.
 */
#include "core/probe/LatencyGrade.h"

namespace wren {

LatencyGrade::LatencyGrade(std::optional<std::int64_t> ms)
    : value_(!ms         ? unknown
             : *ms < 80  ? good
             : *ms < 160 ? fair
                         : poor) {}

}  // namespace wren
