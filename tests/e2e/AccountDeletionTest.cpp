// Deleting the account against the service simulator: the account page's "Delete account" brings up
// the confirmation notice; its Delete button deletes the account at the service (which answers 204),
// and the session ends on this computer.
#include <gtest/gtest.h>

#include "AccountSteps.h"
#include "EndToEndRig.h"
#include "app/model/AppModel.h"

namespace wren::ui::e2e {
namespace accountDeletionTest {
namespace {

TEST(AccountDeletion, TheNoticesDeleteEndsTheAccountAndTheSession) {
  Peers peers;
  const std::string account = peers.service->command({{"cmd", "demoAccount"}}).at("account");
  bool deleted = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(waitFor([&] { return serviceDevices(*peers.service, account).size() == 1; }, 60s))
          << "this computer registers itself after the sign-in";
      openAccountPage(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;

      clickFirst(window, "deleteAccount");
      QQuickItem* notice = nullptr;
      ASSERT_TRUE(waitFor([&] { return (notice = shown(window, "notice")) != nullptr && notice->opacity() == 1.0; }, 30s))
          << "the confirmation notice shows";
      auto* title = notice->findChild<QQuickItem*>(QStringLiteral("title"));
      ASSERT_TRUE(title);
      EXPECT_EQ(title->property("text").toString(), QStringLiteral("Delete your account?"));
      auto* remove = notice->findChild<QQuickItem*>(QStringLiteral("primary"));
      ASSERT_TRUE(remove);
      EXPECT_EQ(remove->property("text").toString(), QStringLiteral("Delete account"));
      EXPECT_TRUE(adapter.signedIn()) << "the notice alone deletes nothing";
      clickShown(window, remove);

      ASSERT_TRUE(waitFor([&] { return !adapter.signedIn() && !adapter.busy(); }, 30s))
          << "the session ends; busy " << adapter.busy() << ", notice " << adapter.model().notice().has_value();
      EXPECT_FALSE(adapter.model().notice().has_value()) << "the deletion leaves no notice behind";
      EXPECT_ANY_THROW(peers.service->command({{"cmd", "account"}, {"account", account}}))
          << "the account is gone at the service";
      // Signed out, the window is back at the set-up's sign-in step.
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "accountFooter") != nullptr; }, 30s))
          << describe(window).toStdString();
      deleted = true;
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  EXPECT_EQ(Application::run(options), 0);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace accountDeletionTest
}  // namespace wren::ui::e2e
