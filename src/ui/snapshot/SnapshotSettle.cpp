/*
 * Polls a window pass by pass: each pass runs the caller's turn, walks the item tree for anything
 * still loading, grabs a frame and compares it with the last one. The ready flag and the frame
 * both carry over, so success takes two ready passes in a row. Item kinds are recognised by class
 * name and string property, which spares private Qt Quick headers.
 */
#include "ui/snapshot/SnapshotSettle.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace wren::ui::Snapshot {

namespace {

// The status value Image and Loader share for "still loading".
constexpr int loadingStatus = 2;

bool itemReady(const QQuickItem* item) {
  if (item->inherits("QQuickImageBase") || item->inherits("QQuickLoader"))
    return item->property("status").toInt() != loadingStatus;
  if (item->inherits("QQuickCanvasItem")) return item->property("available").toBool();
  return true;
}

}  // namespace

bool itemsReady(QQuickItem* root) {
  if (!root || !root->isVisible()) return true;
  if (!itemReady(root)) return false;
  for (QQuickItem* child : root->childItems()) {
    if (!itemsReady(child)) return false;
  }
  return true;
}

Settled settledPicture(QQuickWindow& window, const std::function<void()>& turn, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  Settled out;
  QImage previous;
  bool previousReady = false;
  for (;;) {
    turn();
    const bool ready = itemsReady(window.contentItem());
    // Rendering now takes whatever is polished and synchronised by this turn.
    QImage frame = window.grabWindow();
    // Two null images compare equal, so without the null check two failed grabs would count as
    // settled.
    if (ready && previousReady && !frame.isNull() && frame == previous) {
      out.picture = std::move(frame);
      out.settled = true;
      return out;
    }
    if (clock.elapsed() >= limit.count()) {
      out.picture = std::move(frame);
      return out;
    }
    previous = std::move(frame);
    previousReady = ready;
  }
}

}  // namespace wren::ui::Snapshot
