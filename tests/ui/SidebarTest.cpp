// The wide navigation column the snapshot tool's pictures show: which row and footer stand for the
// section, the footer's label and fill, and the shell laid out with it, driven by clicks.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <functional>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/connect/SidebarLook.h"

namespace wren::ui {
namespace sidebarTest {
namespace {

using Tab = AppModel::Tab;

TEST(SidebarLook, RowsFooterAndFillPerSection) {
  struct Case {
    Tab tab;
    bool signedIn;
    int selectedRow;  // -1: no row selected
    bool footerActive;
  };
  const Case cases[] = {
      {Tab::connect, true, 0, false},    {Tab::locations, false, 1, false}, {Tab::protection, true, 2, false},
      {Tab::skip, false, 3, false},      {Tab::account, true, -1, true},    {Tab::account, false, -1, false},
  };
  for (const auto& c : cases) {
    const auto rows = SidebarLook::rowsFor(c.tab);
    ASSERT_EQ(rows.size(), 4u) << "the account section has no row of its own";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].selected, static_cast<int>(i) == c.selectedRow) << static_cast<int>(c.tab) << " row " << i;
    }
    EXPECT_EQ(SidebarLook::footerActiveFor(c.tab, c.signedIn), c.footerActive) << static_cast<int>(c.tab);
  }
  EXPECT_EQ(SidebarLook::rowsFor(Tab::connect)[3].title, "Split tunnelling");
  EXPECT_EQ(SidebarLook::rowsFor(Tab::connect)[3].tab, Tab::skip);

  // Active wins over the pointer; the pointer alone gives the lighter fill.
  EXPECT_DOUBLE_EQ(SidebarLook::footerFill(true, false), 0.09);
  EXPECT_DOUBLE_EQ(SidebarLook::footerFill(true, true), 0.09);
  EXPECT_DOUBLE_EQ(SidebarLook::footerFill(false, true), 0.05);
  EXPECT_DOUBLE_EQ(SidebarLook::footerFill(false, false), 0.0);
  EXPECT_EQ(SidebarLook::footerTipFor(true), "Account (Ctrl+4)");
  EXPECT_EQ(SidebarLook::footerTipFor(false), "Sign in");
}

TEST(SidebarLook, FooterTextFollowsTheAccount) {
  test::DesktopModelRig rig;
  SidebarLook look;
  look.setAdapter(rig.adapter.get());
  rig.scene(ModelScene::signedOut);
  EXPECT_EQ(look.footerText(), QStringLiteral("Sign in"));
  rig.scene(ModelScene::signedIn);
  EXPECT_EQ(look.footerText(), QStringLiteral("user@example.org"));
  Account noEmail = *rig.model().account();
  noEmail.email = std::nullopt;
  rig.model().setAccount(noEmail);
  rig.flush();
  EXPECT_EQ(look.footerText(), QStringLiteral("Account"));
  noEmail.email = std::string();
  rig.model().setAccount(noEmail);
  rig.flush();
  EXPECT_EQ(look.footerText(), QStringLiteral("Account"));
}

// Rows made by a Repeater are in the item tree only, not among the QObject children.
QQuickItem* visualChild(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (auto* child : root->childItems()) {
    if (auto* found = visualChild(child, name)) return found;
  }
  return nullptr;
}

QPoint centre(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

TEST(ShellSidebar, TheWideShellSwitchesSectionsAndAsksForSignIn) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedOut);
  test::Scene scene(
      QStringLiteral("Shell { objectName: \"shell\"; anchors.fill: parent; adapter: null; wide: true }"), 900, 600);
  scene.item("shell")->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();

  EXPECT_FALSE(scene.item("iconRail")->isVisible());
  auto* sidebar = scene.item("sidebar");
  ASSERT_TRUE(sidebar->isVisible());
  EXPECT_EQ(sidebar->width(), SidebarLook::width);
  EXPECT_EQ(scene.item("pageArea")->x(), SidebarLook::width + 1) << "the page area starts after the hairline";
  auto* title = scene.item("drawnTitle");
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Connect"));

  // A row switches the section; the drawn title and the status label follow.
  auto* locations = visualChild(sidebar, QStringLiteral("sidebar_globe"));
  ASSERT_NE(locations, nullptr);
  EXPECT_GE(locations->height(), SidebarLook::rowHeight);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(locations));
  rig.flush();
  scene.settle();
  EXPECT_EQ(rig.model().tab(), Tab::locations);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Locations"));
  auto* status = scene.item("status");
  EXPECT_TRUE(status->isVisible());
  EXPECT_GT(status->x(), title->x() + title->width()) << "the status stands after the drawn title";

  // Signed out, the footer asks for the sign-in page and leaves the section alone.
  auto* footer = scene.item("sidebarFooter");
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(footer));
  rig.flush();
  EXPECT_EQ(rig.model().tab(), Tab::locations);
  ASSERT_TRUE(rig.model().pendingAction());
  EXPECT_EQ(rig.model().pendingAction()->kind, AppModel::PendingAction::Kind::signIn);

  // Signed in, it leads to the Account section, where no row is selected.
  rig.model().setPendingAction(std::nullopt);
  rig.scene(ModelScene::signedIn);
  scene.settle();
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(footer));
  rig.flush();
  scene.settle();
  EXPECT_EQ(rig.model().tab(), Tab::account);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Account"));
  for (const char* name : {"sidebar_power", "sidebar_globe", "sidebar_shield", "sidebar_split"}) {
    auto* row = visualChild(sidebar, QString::fromLatin1(name));
    ASSERT_NE(row, nullptr) << name;
    EXPECT_FALSE(row->property("selected").toBool()) << name;
  }
  const QStringList warnings = scene.takeWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST(ShellSidebar, NormalRunsShowTheRailAndNoDrawnTitle) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(QStringLiteral("Shell { objectName: \"shell\"; anchors.fill: parent; adapter: null }"), 720, 600);
  scene.item("shell")->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  EXPECT_TRUE(scene.item("iconRail")->isVisible());
  EXPECT_EQ(scene.rootItem()->findChild<QObject*>(QStringLiteral("sidebar")), nullptr) << "the sidebar is not even made";
  EXPECT_FALSE(scene.item("drawnTitle")->isVisible());
}

// The window takes the section's title while the shell shows, the product's name over a notice, and
// a blank title in the wide layout, where the title is drawn in the page area instead.
TEST(ShellTitle, FollowsTheSectionTheNoticeAndTheWideLayout) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(QStringLiteral("WindowRoot { objectName: \"root\"; anchors.fill: parent; adapter: null }"), 720, 600);
  auto* root = scene.item("root");
  root->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  const std::pair<Tab, const char*> sections[] = {{Tab::connect, "Connect"},       {Tab::locations, "Locations"},
                                                  {Tab::protection, "Protection"}, {Tab::account, "Account"},
                                                  {Tab::skip, "Split tunnelling"}};
  for (const auto& [tab, title] : sections) {
    rig.model().setTab(tab);
    rig.flush();
    EXPECT_EQ(root->property("windowTitle").toString(), QString::fromUtf8(title));
  }
  rig.scene(ModelScene::noticeError);
  EXPECT_EQ(root->property("windowTitle").toString(), QStringLiteral("Wren VPN"));
  rig.model().setNotice(std::nullopt);
  rig.flush();
  EXPECT_EQ(root->property("windowTitle").toString(), QStringLiteral("Split tunnelling"));
  scene.item("shell")->setProperty("wide", true);
  EXPECT_EQ(root->property("windowTitle").toString(), QStringLiteral(" "));
  scene.takeWarnings();
}

}  // namespace
}  // namespace sidebarTest
}  // namespace wren::ui
