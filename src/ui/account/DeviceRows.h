#pragma once
// What the two device pages (the devices list and the device-limit notice) share of their rows: the
// fields every device's row has, and the one way a page takes its rows afresh. GUI thread.

#include <QVariantList>
#include <QVariantMap>

#include <utility>

#include "core/records/DeviceSlots.h"

namespace wren::ui {

struct DeviceRows {
  /// The fields every row has: id (decimal text: the service's ids need all 64 bits), title (the
  /// service's label, else the platform's name), titleVerbatim (the title is the service's label,
  /// shown as it is), platform, date.
  static QVariantMap row(const DeviceSlot& device);

  /// A device page's recompute: `next` becomes the page's `rows` when it differs from them, and then
  /// `rowsChanged()` tells the page to rebuild its cards (a press on one stays across other changes);
  /// `changed()` follows either way.
  template <class Look>
  static void recompute(Look& look, QVariantList& rows, QVariantList next) {
    if (next != rows) {
      rows = std::move(next);
      Q_EMIT look.rowsChanged();
    }
    Q_EMIT look.changed();
  }
};

}  // namespace wren::ui
