#pragma once
// Readable failure messages for the road report records: their key and count.

#include <ostream>

#include "core/telemetry/RoadReportRecords.h"

namespace wren::RoadReport {

template <class R>
  requires requires(const R& r) { r.key(); r.n; }
void PrintTo(const R& r, std::ostream* out) {
  *out << r.key() << " n=" << r.n;
}

}  // namespace wren::RoadReport
