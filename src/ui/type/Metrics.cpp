/*
 * Forwards the question here, which keeps the snapshot header out of Metrics.h.
 */
#include "ui/type/Metrics.h"

#include "ui/snapshot/SnapshotPlan.h"

namespace wren::ui {

bool Metrics::isSnapshot() { return Snapshot::isRequested(); }

}  // namespace wren::ui
