// The scenes the screens draw: each reachable without the network, and each tells the observers.

#include <gtest/gtest.h>

#include "ModelRig.h"
#include "app/model/AppModelScenes.h"

namespace wren::test {
namespace appModelScenesTest {
namespace {

// One model and one observer serve the whole walk, so each scene is applied on top of the previous
// one, not to a fresh model.
TEST(AppModelScenes, EverySceneIsReachableOverFakesAndAnnounced) {
  ModelRig rig;
  auto model = rig.make();
  FieldLog log;
  model->addObserver(&log);
  std::set<std::string_view> names;
  for (auto scene : AppModelScenes::all()) {
    SCOPED_TRACE(AppModelScenes::name(scene));
    names.insert(AppModelScenes::name(scene));
    // Entries left by the previous scene would otherwise satisfy the check below.
    log.fields.clear();
    AppModelScenes::apply(*model, scene);
    EXPECT_FALSE(log.fields.empty());
  }
  // Two scenes sharing a name would collapse in the set and make it smaller.
  EXPECT_EQ(names.size(), AppModelScenes::all().size());
  AppModelScenes::apply(*model, ModelScene::noticeDeviceLimit);
  EXPECT_TRUE(model->isSignedIn());
  EXPECT_EQ(model->notice(), AppModel::Notice::deviceLimit());
  // Applied straight after a signed-in scene with a notice, so both must be cleared, not merely
  // absent.
  AppModelScenes::apply(*model, ModelScene::signedOut);
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_FALSE(model->notice());
  EXPECT_TRUE(rig.api.calls.empty()) << "no scene reaches the service";
  // The log is declared after the model and is destroyed first, so it is unregistered while both
  // exist.
  model->removeObserver(&log);
}

}  // namespace
}  // namespace appModelScenesTest
}  // namespace wren::test
