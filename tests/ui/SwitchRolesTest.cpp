// What the accessibility tree reads of the window's switches, reached the way a user reaches them: each
// one is a check box that can be checked, its state is the setting's, and a click that flips the
// setting flips the state it reports.
#include <gtest/gtest.h>

#include <QAccessible>

#include "MainWindowRig.h"

namespace wren::ui {
namespace switchRolesTest {
namespace {

using test::MainWindowRig;

bool isSwitch(const QObject* o) {
  for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
    if (QByteArray(m->className()).startsWith("SwitchToggle")) return true;
  return false;
}

// The drawn switches under `root`, in the order of the item tree.
QList<QQuickItem*> switchesUnder(QQuickItem* root) {
  QList<QQuickItem*> out;
  if (!root) return out;
  for (auto* child : root->childItems()) {
    if (!child->isVisible()) continue;
    if (isSwitch(child))
      out.push_back(child);
    else
      out += switchesUnder(child);
  }
  return out;
}

struct Read {
  QAccessible::Role role = QAccessible::NoRole;
  bool checkable = false;
  bool checked = false;
  QString name;
};

Read read(QQuickItem* item) {
  Read r;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
  if (!face) return r;
  r.role = face->role();
  r.checkable = face->state().checkable;
  r.checked = face->state().checked;
  r.name = face->text(QAccessible::Name);
  return r;
}

class SwitchRoles : public ::testing::Test {
 protected:
  // The tree an assistive technology reads exists only while one listens.
  void SetUp() override { QAccessible::setActive(true); }
  void TearDown() override { QAccessible::setActive(false); }
};

void expectSwitches(const QList<QQuickItem*>& switches, const char* where) {
  for (auto* s : switches) {
    const Read r = read(s);
    SCOPED_TRACE(std::string(where) + ": " + r.name.toStdString());
    EXPECT_EQ(r.role, QAccessible::CheckBox);
    EXPECT_TRUE(r.checkable);
    EXPECT_EQ(r.checked, s->property("checked").toBool());
    EXPECT_FALSE(r.name.isEmpty());
  }
}

TEST_F(SwitchRoles, TheConnectCardAndTheProtectionPageAnnounceCheckableSwitches) {
  MainWindowRig w(ModelScene::signedIn, QSize(720, 600));
  ASSERT_TRUE(w.window);

  // The connection card's switches, on the connect page the window opens on.
  QQuickItem* card = w.shown("quickSwitches");
  ASSERT_TRUE(card);
  const auto cardSwitches = switchesUnder(card);
  ASSERT_GE(cardSwitches.size(), 2);
  expectSwitches(cardSwitches, "connection card");

  // A click flips the setting, and the state the tree reports follows it.
  QQuickItem* kill = switchesUnder(w.shown("killSwitchLine")).value(0);
  ASSERT_TRUE(kill);
  const bool before = kill->property("checked").toBool();
  ASSERT_TRUE(w.scrollTo(kill));
  w.click(kill);
  w.flush();
  EXPECT_EQ(kill->property("checked").toBool(), !before) << "the setting flipped";
  EXPECT_EQ(read(kill).checked, !before);
  EXPECT_EQ(read(kill).role, QAccessible::CheckBox);

  // The protection page's switches, through the rail's shortcut.
  w.key(Qt::Key_3, Qt::ControlModifier);
  w.flush();
  QQuickItem* page = w.shown("protectionPage");
  ASSERT_TRUE(page);
  const auto pageSwitches = switchesUnder(page);
  ASSERT_GE(pageSwitches.size(), 4);
  expectSwitches(pageSwitches, "protection page");
  QStringList names;
  for (auto* s : pageSwitches) names << read(s).name;
  EXPECT_TRUE(names.join(QLatin1Char('|')).contains(QStringLiteral("Kill switch"))) << names.join(QLatin1Char('|')).toStdString();
}

}  // namespace
}  // namespace switchRolesTest
}  // namespace wren::ui
