#pragma once
// The account section's steps through the real window, shared by its end-to-end flows: the account
// page, the visible items of one name, and the service's view of an account.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QQuickItem>
#include <algorithm>
#include <string>

#include "EndToEndRig.h"

namespace wren::ui::e2e {

inline void collectVisible(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item->objectName() == name && item->width() > 0) out << item;
  for (auto* child : item->childItems()) collectVisible(child, name, out);
}

/// Every visible item of that name with a width, in the order of the visual tree.
inline QList<QQuickItem*> visibleItems(QQuickWindow& window, const char* name) {
  QList<QQuickItem*> out;
  collectVisible(window.contentItem(), QString::fromLatin1(name), out);
  return out;
}

/// The first visible item of that name in the visual tree (pages made by repeaters and hosts
/// included), or null.
inline QQuickItem* shown(QQuickWindow& window, const char* name) { return visibleItems(window, name).value(0); }

/// The account section's signed-in page, through the model's section.
inline void openAccountPage(QQuickWindow& window, ModelAdapter& adapter) {
  adapter.setTab(ModelAdapter::Account);
  ASSERT_TRUE(waitFor([&] { return shown(window, "wideAccountPage") != nullptr; }, 30s))
      << describe(window).toStdString();
}

/// Scrolls the scrolling pages around `item` towards it; true once its centre lies in the window.
inline bool reveal(QQuickWindow& window, QQuickItem* item) {
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    if (!up->property("contentY").isValid() || !up->property("contentHeight").isValid()) continue;
    const QRectF inView = item->mapRectToItem(up, QRectF(0, 0, item->width(), item->height()));
    const double top = up->property("contentY").toDouble();
    const double room = up->property("contentHeight").toDouble() - up->height();
    if (inView.bottom() > up->height() || inView.top() < 0) {
      up->setProperty("contentY", std::clamp(top + inView.center().y() - up->height() / 2, 0.0, std::max(0.0, room)));
    }
  }
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return QRectF(0, 0, window.width(), window.height()).contains(box.center());
}

/// Scrolls `item` into the window and waits until it stays put there: a page just made lays itself out
/// over its next frames, and a click at a place taken a frame too early lands on something else.
inline bool settleInView(QQuickWindow& window, QQuickItem* item) {
  QRectF last;
  int still = 0;
  return waitFor(
      [&] {
        if (!reveal(window, item)) {
          still = 0;
          return false;
        }
        const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 3) return true;
        QTest::qWait(30);
        return false;
      },
      10s);
}

/// Clicks `item` once it has been scrolled into the window and stays there.
inline void clickShown(QQuickWindow& window, QQuickItem* item) {
  ASSERT_TRUE(item);
  ASSERT_TRUE(settleInView(window, item)) << item->objectName().toStdString() << " does not settle inside the window";
  click(window, item);
}

/// Clicks the first visible item of that name, waiting for one to show and settle in the window.
inline void clickFirst(QQuickWindow& window, const char* name) {
  QQuickItem* item = nullptr;
  ASSERT_TRUE(waitFor([&] { return (item = visibleItems(window, name).value(0)) != nullptr; }, 30s)) << name;
  clickShown(window, item);
}

/// The service's devices of an account, by label.
inline std::vector<std::string> serviceDevices(const test::ServiceSimulator& service, const std::string& account) {
  std::vector<std::string> labels;
  const auto answer = service.command({{"cmd", "account"}, {"account", account}});
  for (const auto& d : answer.at("devices")) labels.push_back(d.value("label", ""));
  return labels;
}

}  // namespace wren::ui::e2e
