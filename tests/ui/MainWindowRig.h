#pragma once
// The real main window over a model put into a scene (DesktopModelRig), shown at a size the test
// picks, with the steps a user takes in it: clicks at an item's centre, keys, drags of a scrolling
// page until an item is in view; and the probes the tests read: the shown item of a name,
// the open popup of a name and where it lies in the window.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui::test {

struct MainWindowRig {
  /// `prepare` runs on the model rig before the window is made (to hand the adapter what the
  /// application would, such as the sign-in's view-model).
  MainWindowRig(ModelScene s, QSize size, const std::function<void(DesktopModelRig&)>& prepare = {}) {
    root().theme().setChoice(QStringLiteral("light"));
    root().theme().setTextScale(1.0);
    root().theme().setReduceMotion(true);
    rig.scene(s);
    if (prepare) prepare(rig);
    root().install(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/MainWindow.qml")));
    QObject* made = component.createWithInitialProperties({{QStringLiteral("adapter"), QVariant::fromValue(rig.adapter.get())}});
    window.reset(qobject_cast<QQuickWindow*>(made));
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window) {
      delete made;
      return;
    }
    // An empty size: the size the window asks for itself.
    if (!size.isEmpty()) window->resize(size);
    window->show();
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 30000));
    if (!size.isEmpty()) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 5000)) << "the window takes its size";
    }
    flush();
  }
  ~MainWindowRig() {
    window.reset();
    root().theme().setReduceMotion(false);
    root().theme().setTextScale(1.0);
  }

  void flush() {
    rig.flush();
    QTest::qWait(10);
    rig.flush();
  }
  QRectF windowRect() const { return QRectF(QPointF(0, 0), QSizeF(window->size())); }

  static QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  }
  static bool drawn(const QQuickItem* item) {
    for (const QQuickItem* i = item; i != nullptr; i = i->parentItem())
      if (!i->isVisible() || i->opacity() <= 0.01) return false;
    return item->width() > 0 && item->height() > 0;
  }
  /// Whether the whole of `item` shows: inside the window and inside every clipping item around it.
  bool inView(const QQuickItem* item, qreal slack = 0.5) const {
    if (!drawn(item)) return false;
    const QRectF r = sceneRect(item).adjusted(slack, slack, -slack, -slack);
    if (!windowRect().contains(r)) return false;
    for (const QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem())
      if (up->clip() && !sceneRect(up).contains(r)) return false;
    return true;
  }

  /// The drawn items of that name, in the order of the item tree (popups included).
  QList<QQuickItem*> all(const char* name) const {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String(name) && drawn(item)) out << item;
      for (auto* child : item->childItems()) walk(child);
    };
    walk(window->contentItem());
    return out;
  }
  /// The first item of that name in the item tree, drawn or not.
  QQuickItem* any(const char* name) const {
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == QLatin1String(name)) return item;
      for (auto* child : item->childItems())
        if (auto* found = walk(child)) return found;
      return nullptr;
    };
    return walk(window->contentItem());
  }
  QQuickItem* shown(const char* name) const {
    const auto items = all(name);
    return items.isEmpty() ? nullptr : items.front();
  }
  /// The open popup (or menu) of that name declared inside `owner` (the control it opens from), or null.
  static QObject* openPopup(QObject* owner, const char* name) {
    for (auto* popup : owner->findChildren<QObject*>(QLatin1String(name)))
      if (popup->property("opened").toBool()) return popup;
    return nullptr;
  }
  /// Whether a popup of that name inside `owner` is still drawn (open, or closing).
  static bool popupShows(QObject* owner, const char* name) {
    for (auto* popup : owner->findChildren<QObject*>(QLatin1String(name)))
      if (popup->property("visible").toBool()) return true;
    return false;
  }
  /// The item of that name under `root` in the item tree (drawn or not), or null.
  static QQuickItem* under(QQuickItem* root, const char* name) {
    for (auto* child : root->childItems()) {
      if (child->objectName() == QLatin1String(name)) return child;
      if (auto* found = under(child, name)) return found;
    }
    return nullptr;
  }
  /// The popup's own item (its frame), whose scene rectangle is where it lies in the window.
  static QQuickItem* frame(QObject* popup) {
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
  }

  void click(QQuickItem* item) {
    const QPointF centre = sceneRect(item).center();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    flush();
  }
  void clickAt(QPointF at) {
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    flush();
  }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.get(), static_cast<Qt::Key>(key), modifiers);
    flush();
  }
  /// Drags the scrolling view around `item` until the item shows whole; false when it never does.
  bool scrollTo(QQuickItem* item) {
    for (int i = 0; i < 60 && !inView(item); ++i) {
      QQuickItem* view = item->parentItem();
      while (view != nullptr && !view->inherits("QQuickFlickable")) view = view->parentItem();
      if (view == nullptr) return false;
      const QRectF area = sceneRect(view).intersected(windowRect());
      const bool down = sceneRect(item).center().y() > area.center().y();
      // A drag on the page's margin, clear of its controls and of the scroll bar at its edge.
      const QPoint from(int(area.right() - 14), int(area.center().y()));
      const int step = down ? -12 : 12;
      QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
      for (int k = 1; k <= 10; ++k) {
        QTest::mouseMove(window.get(), from + QPoint(0, k * step));
        QTest::qWait(5);
      }
      QTest::mouseRelease(window.get(), Qt::LeftButton, {}, from + QPoint(0, 10 * step));
      (void)QTest::qWaitFor([&] { return !view->property("moving").toBool(); }, 1000);
    }
    if (!inView(item)) {
      QQuickItem* view = item->parentItem();
      while (view != nullptr && !view->inherits("QQuickFlickable")) view = view->parentItem();
      const QRectF r = sceneRect(item);
      ADD_FAILURE() << "cannot scroll " << item->objectName().toStdString() << " at " << r.y() << "+" << r.height()
                    << " into view; its view at contentY " << (view ? view->property("contentY").toReal() : -1)
                    << " of " << (view ? view->property("contentHeight").toReal() : -1) << " height "
                    << (view ? view->height() : -1);
    }
    return inView(item);
  }

  /// Writes the window as drawn now to `name`.png in the folder WREN_TEST_PICTURES names (pictures
  /// for a review); nothing when it names none.
  void picture(const QString& name) {
    const QByteArray folder = qgetenv("WREN_TEST_PICTURES");
    if (folder.isEmpty()) return;
    QTest::qWait(50);
    window->grabWindow().save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
  }

  DesktopModelRig rig;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

}  // namespace wren::ui::test
