// The theme controls and the model's appearance stay one value.
#include <gtest/gtest.h>

#include "DesktopModelRig.h"
#include "ui/app/AppearanceLink.h"
#include "ui/theme/AppearanceSetting.h"

namespace wren::ui {
namespace appearanceLinkTest {
namespace {

TEST(AppearanceLink, AThemeControlsChoiceReachesTheModelOnce) {
  test::DesktopModelRig desk;
  AppearanceSetting setting(nullptr, nullptr, nullptr);
  auto link = linkAppearance(setting, desk.model());
  auto& applied = desk.rig.system.applied;
  const auto before = applied.size();

  setting.setChoice(QStringLiteral("dark"));
  EXPECT_EQ(desk.model().appearance(), ModelAppearance::dark);
  ASSERT_EQ(applied.size(), before + 1) << "the model applies it through its hook, once";
  EXPECT_EQ(applied.back(), ModelAppearance::dark);

  // The model's own change comes back through the setting (as the application's hook does): the link
  // carries nothing, so it does not loop.
  desk.model().setAppearance(ModelAppearance::light);
  setting.setChoice(QStringLiteral("light"));
  EXPECT_EQ(applied.size(), before + 2);
  EXPECT_EQ(desk.model().appearance(), ModelAppearance::light);

  // A choice the setting does not know falls back to the system's, and so does the model.
  setting.setChoice(QStringLiteral("sepia"));
  EXPECT_EQ(setting.choice(), QStringLiteral("system"));
  EXPECT_EQ(desk.model().appearance(), ModelAppearance::system);
  QObject::disconnect(link);
}

}  // namespace
}  // namespace appearanceLinkTest
}  // namespace wren::ui
