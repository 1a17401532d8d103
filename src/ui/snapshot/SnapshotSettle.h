#pragma once
// When a snapshot window is ready for its picture: every shown item has reported ready (no image or
// loader still loading, every canvas able to paint) and the scene, rendered frame after frame, draws
// the same picture twice in a row. A painted item that paints a turn of the event loop late (a canvas
// gets its first paint only after the scene graph is up) shows as a changed frame, so the picture is
// taken after it. GUI thread.

#include <QImage>

#include <chrono>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace wren::ui::Snapshot {

/// Whether `root` and every shown item under it has reported ready: no image still loading, no loader
/// still loading, every canvas available. An item that is not visible does not count, nor anything
/// under it.
bool itemsReady(QQuickItem* root);

struct Settled {
  QImage picture;
  /// False when `limit` passed first: the picture is the last frame rendered.
  bool settled = false;
};

/// Renders `window` until `itemsReady` holds and two frames rendered one after another, with `turn`
/// (the event loop and whatever the window shows) run between them, are the same picture; returns
/// that picture. Renders at least twice; gives up after `limit`.
Settled settledPicture(QQuickWindow& window, const std::function<void()>& turn, std::chrono::milliseconds limit);

}  // namespace wren::ui::Snapshot
