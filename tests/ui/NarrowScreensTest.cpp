// The narrow screens drawn over a signed-in, connected model at phone, regular and wide sizes without
// a QML warning, with their pages opened; the rules themselves are tested beside their view-models.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"

namespace wren::ui {
namespace narrowScreensTest {
namespace {

struct Screen {
  const char* type;
  int width;
  int height;
  const char* extra = "";
};

TEST(NarrowScreens, DrawOverASignedInModel) {
  const Screen screens[] = {{"NarrowConnectView", 390, 760}, {"NarrowConnectView", 610, 760},
                            {"NarrowConnectView", 900, 700},
                            {"NarrowConnectView", 390, 760, "look.quiet: true"},  {"NarrowConnectView", 390, 500}, {"NarrowLocationsView", 390, 760},
                            {"NarrowProtectionView", 390, 760}, {"NarrowSettingsTab", 390, 760}};
  for (const auto& s : screens) {
    SCOPED_TRACE(std::string(s.type) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + " " + s.extra);
    test::DesktopModelRig rig;
    rig.scene(ModelScene::signedIn);
    // Connected, with the session line's time and counters known.
    rig.rig.tunnel.since = std::chrono::system_clock::now() - std::chrono::minutes(3);
    rig.rig.tunnel.counters = ModelTunnel::Counters{123456, 7890};
    rig.rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
    test::Scene scene(QStringLiteral("%1 { width: parent ? parent.width : 0; height: parent ? parent.height : 0; %2 }")
                          .arg(QString::fromLatin1(s.type), QString::fromLatin1(s.extra)),
                      s.width, s.height);
    scene.rootItem()->setSize({qreal(s.width), qreal(s.height)});
    scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
    rig.flush();
    scene.settle();
    EXPECT_FALSE(scene.grab().isNull());
    if (QString::fromLatin1(s.type) == QStringLiteral("NarrowSettingsTab")) {
      // Each setting page in turn, the split-tunnel editor and the password check among them.
      auto* look = scene.rootItem()->property("look").value<QObject*>();
      ASSERT_NE(look, nullptr);
      for (int page = 0; page <= 6; ++page) {
        look->setProperty("open", page);
        scene.settle();
        EXPECT_FALSE(scene.grab().isNull());
        for (const auto& w : scene.takeWarnings()) ADD_FAILURE() << page << ": " << w.toStdString();
      }
      look->setProperty("open", -1);
      scene.settle();
    }
    rig.model().setTab(AppModel::Tab::connect);
    rig.flush();
    scene.settle();
  }
}

}  // namespace
}  // namespace narrowScreensTest
}  // namespace wren::ui
