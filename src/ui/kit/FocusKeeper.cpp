/*
 * Keeps keyboard focus visible and, while a fence item is shown, inside that fence. It watches one
 * window in two ways: a change of the active focus item scrolls the views around it, and an event
 * filter takes Tab presses before the window handles them. For those it picks the next control
 * with nextInside() and moves focus there, which in turn triggers the scrolling.
 */
#include "ui/kit/FocusKeeper.h"

#include <QKeyEvent>

#include <algorithm>

namespace wren::ui {

namespace {

bool focusInside(const QQuickItem* fence, const QQuickItem* item) {
  return item != nullptr && fence != nullptr && (item == fence || fence->isAncestorOf(item));
}

// The Tab order runs over every control of the window and wraps at its end; this many steps walk
// any page of ours and end the search on a window whose chain does not come back.
constexpr int focusChainLimit = 1000;

}  // namespace

FocusKeeper::FocusKeeper(QObject* parent) : QObject(parent) {}

void FocusKeeper::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  // The old window is let go first; otherwise its focus changes would still call focusMoved(),
  // which looks at the new window.
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(focusWatch_);
  }
  window_ = window;
  if (window_) {
    window_->installEventFilter(this);
    focusWatch_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::focusMoved);
  }
  Q_EMIT windowChanged();
}

void FocusKeeper::setFence(QQuickItem* fence) {
  if (fence_ == fence) return;
  fence_ = fence;
  Q_EMIT fenceChanged();
}

qreal FocusKeeper::reveal(qreal start, qreal end, qreal view, qreal position, qreal origin, qreal content,
                          qreal margin) {
  if (view <= 0) return position;
  qreal out = position;
  // With a view of 100 at position 0 and a margin of 10, an item from 120 to 150 moves the
  // position to 150 + 10 - 100 = 60.
  if (end + margin > out + view) out = end + margin - view;
  // Comes second so that the start wins when the item is larger than the view: one from 120 to 260
  // would give 170 above, and 110 here.
  if (start - margin < out) out = start - margin;
  // Content shorter than the view has no room to scroll, so the range shrinks to the origin alone
  // and std::clamp keeps valid bounds.
  const qreal last = origin + std::max<qreal>(0, content - view);
  return std::clamp(out, origin, last);
}

void FocusKeeper::revealItem(QQuickItem* item) {
  if (item == nullptr) return;
  // Goes on past the first view, since flickables can be nested. The inner one moves first, and
  // the outer one then measures the item where it has come to lie.
  for (QQuickItem* view = item->parentItem(); view != nullptr; view = view->parentItem()) {
    if (!view->inherits("QQuickFlickable")) continue;
    auto* content = view->property("contentItem").value<QQuickItem*>();
    // An item attached to the flickable itself, outside its content, does not move when it
    // scrolls.
    if (content == nullptr || !content->isAncestorOf(item)) continue;
    const QRectF span = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const qreal y = view->property("contentY").toReal();
    const qreal toY = reveal(span.top(), span.bottom(), view->height(), y, view->property("originY").toReal(),
                             view->property("contentHeight").toReal());
    if (toY != y) view->setProperty("contentY", toY);
    const qreal x = view->property("contentX").toReal();
    const qreal toX = reveal(span.left(), span.right(), view->width(), x, view->property("originX").toReal(),
                             view->property("contentWidth").toReal());
    if (toX != x) view->setProperty("contentX", toX);
  }
}

QQuickItem* FocusKeeper::nextInside(QQuickItem* fence, QQuickItem* from, bool forward) {
  if (fence == nullptr) return nullptr;
  // The first control of the fence follows it in the Tab order, the last comes before the first.
  if (from == nullptr || !focusInside(fence, from)) {
    QQuickItem* first = fence->nextItemInFocusChain(true);
    if (!focusInside(fence, first) || first == fence) return nullptr;
    if (forward) return first;
    // The last control is found by walking forward until the chain leaves the fence, returns to
    // the first control or reaches the step limit.
    QQuickItem* last = first;
    for (int i = 0; i < focusChainLimit; ++i) {
      QQuickItem* next = last->nextItemInFocusChain(true);
      if (next == nullptr || next == first || next == fence || !focusInside(fence, next)) break;
      last = next;
    }
    return last;
  }
  QQuickItem* next = from->nextItemInFocusChain(forward);
  if (next != nullptr && next != fence && focusInside(fence, next)) return next;
  // Past either end, focus wraps by entering the fence anew: with controls A, B and C, forward
  // from C gives A and backward from A gives C. The null start takes the branch above, so this
  // recurses only once.
  return nextInside(fence, nullptr, forward);
}

void FocusKeeper::focusMoved() {
  if (window_) revealItem(window_->activeFocusItem());
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::KeyPress || !fence_ || !fence_->isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both count as backward.
  const bool backward = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
  QQuickItem* current = window_->activeFocusItem();
  // A popup keeps its own Tab order.
  for (QQuickItem* up = current; up != nullptr && !focusInside(fence_, current); up = up->parentItem())
    if (up->inherits("QQuickPopupItem")) return false;
  QQuickItem* target = nextInside(fence_, current, !backward);
  if (target == nullptr) {
    // A fence without a control to offer takes the focus itself. The key is consumed either way,
    // so Tab cannot carry focus out to the page behind.
    if (!focusInside(fence_, current)) fence_->forceActiveFocus(Qt::OtherFocusReason);
    return true;
  }
  target->forceActiveFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  return true;
}

}  // namespace wren::ui
