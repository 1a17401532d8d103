/*
 * Gives UI tests one shared composition root and scenes that turn a QML snippet into a shown
 * window. A scene resets parts of the shared theme, installs the root into an engine of its own,
 * loads the snippet, then pumps events until the window is exposed and settled; lookups, grabs and
 * colour probes work on the result. The root outlives every scene, so theme settings the
 * constructor does not reset carry over from one test to the next.
 */
#include "ui/UiHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QTest>
#include <utility>
#include <QtQml/qqmlextensionplugin.h>

#include "core/CoreResources.h"
#include "core/design/Palette.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

Q_IMPORT_QML_PLUGIN(Wren_UiPlugin)

namespace wren::ui::test {

UiRoot& root() {
  static UiRoot* r = [] {
    wren::test::useSourceResources();
    // Held by a plain pointer and not deleted, so no destructor of the root runs during static
    // teardown, after main's application object has gone.
    return new UiRoot({wren::test::sourceResources(), nullptr, std::nullopt});
  }();
  return *r;
}

Scene::Scene(const QString& body, int width, int height) {
  // Set before the QML loads, so its first bindings see these values. The frozen flag is left as
  // the caller set it.
  root().theme().setChoice(QStringLiteral("light"));
  root().theme().setTextScale(1.0);
  root().theme().setReduceMotion(false);
  engine_ = std::make_unique<QQmlEngine>();
  root().install(*engine_);
  QObject::connect(engine_.get(), &QQmlEngine::warnings, engine_.get(), [this](const QList<QQmlError>& list) {
    for (const auto& w : list) warnings_ << w.toString();
  });
  QQmlComponent component(engine_.get());
  component.setData((QStringLiteral("import QtQuick\nimport Wren.Ui\n") + body).toUtf8(), QUrl(QStringLiteral("file:///wren-test/Scene.qml")));
  window_ = std::make_unique<QQuickWindow>();
  window_->setColor(Qt::white);
  window_->resize(width, height);
  QObject* made = component.create();
  item_ = qobject_cast<QQuickItem*>(made);
  EXPECT_TRUE(item_) << component.errorString().toStdString();
  if (!item_) {
    delete made;
    return;
  }
  item_->setParentItem(window_->contentItem());
  // The visual parent set above does not own the item; this QObject parent does, so the window
  // deletes it.
  item_->setParent(window_.get());
  window_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 30000));
  settle();
}

Scene::~Scene() {
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join(u'\n').toStdString();
  // The window goes first because it owns items that the engine created.
  window_.reset();
  engine_.reset();
}

QObject* Scene::find(const char* objectName) {
  QObject* o = item_ ? (item_->objectName() == QLatin1String(objectName)
                            ? item_
                            : item_->findChild<QObject*>(QLatin1String(objectName)))
                     : nullptr;
  EXPECT_TRUE(o) << "no object named " << objectName;
  return o;
}

QQuickItem* Scene::item(const char* objectName) { return qobject_cast<QQuickItem*>(find(objectName)); }

QStringList Scene::takeWarnings() { return std::exchange(warnings_, {}); }

QImage Scene::grab() {
  settle(5);
  return window_->grabWindow().convertToFormat(QImage::Format_RGB32);
}

namespace {
void collectShown(QQuickItem* item, const char* name, QList<QQuickItem*>& out) {
  if (!item->isVisible()) return;
  if (item->objectName() == QLatin1String(name) && item->width() > 0) out << item;
  for (auto* child : item->childItems()) collectShown(child, name, out);
}
}  // namespace

QList<QQuickItem*> Scene::shownItems(const char* objectName) {
  QList<QQuickItem*> out;
  collectShown(window_->contentItem(), objectName, out);
  return out;
}

void Scene::settle(int ms) {
  QElapsedTimer t;
  t.start();
  // Runs at least one pass, even when ms is 0.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (t.elapsed() < ms);
}

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor token(const char* name, bool dark) {
  auto t = Palette::find(name);
  if (!t) {
    ADD_FAILURE() << "no colour token " << name;
    return {};
  }
  auto rgb = t->resolve(dark);
  return QColor(Palette::red(rgb), Palette::green(rgb), Palette::blue(rgb));
}

QColor blend(QColor top, QColor under, double opacity) {
  // Example: 200 over 100 at opacity 0.7 gives 140 + 30 = 170.
  auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * opacity + b * (1 - opacity))); };
  return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

}  // namespace wren::ui::test
