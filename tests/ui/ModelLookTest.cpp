/*
 * Checks how a ModelLook follows its adapter, by comparing ordered lists of event names. A
 * recording subclass writes the two virtual hooks and the adapterChanged signal into one list, so
 * their relative order can be tested. Each step acts on the look or emits an adapter's changed(),
 * then takes the list, which also empties it for the next step.
 */
#include "ui/adapter/ModelLook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DesktopModelRig.h"

namespace wren::ui {
namespace modelLookTest {

using test::DesktopModelRig;

// A view-model that writes down what the base asks of it, and when.
class TracingLook final : public ModelLook {
 public:
  TracingLook() {
    connect(this, &ModelLook::adapterChanged, this, [this] { events.push_back("adapterChanged"); });
  }
  // Leaves the list empty, so a second take() with nothing in between returns an empty list.
  std::vector<std::string> take() { return std::exchange(events, {}); }

  std::vector<std::string> events;
  // Not emptied by take(): it keeps the whole sequence of adapters, null included, until the
  // test's end.
  std::vector<ModelAdapter*> replacedWith;

 private:
  void recompute() override { events.push_back("recompute"); }
  void adapterReplaced() override {
    // Reading adapter() inside the hook shows that the new value is already in place when the hook
    // runs.
    events.push_back("adapterReplaced");
    replacedWith.push_back(adapter());
  }
};

const std::vector<std::string> replaced = {"adapterReplaced", "adapterChanged", "recompute"};
const std::vector<std::string> recomputed = {"recompute"};
const std::vector<std::string> nothing = {};

TEST(ModelLook, FollowsTheAdapterItHoldsAndNoOther) {
  DesktopModelRig first, second;
  ModelAdapter* a = first.adapter.get();
  ModelAdapter* b = second.adapter.get();
  TracingLook look;

  Q_EMIT a->changed();
  EXPECT_EQ(look.take(), nothing) << "without an adapter nothing is followed";

  look.setAdapter(a);
  EXPECT_EQ(look.adapter(), a);
  EXPECT_EQ(look.take(), replaced) << "the new adapter is followed before anyone hears of it";
  Q_EMIT a->changed();
  EXPECT_EQ(look.take(), recomputed);

  look.setAdapter(a);
  EXPECT_EQ(look.take(), nothing) << "the same adapter again";

  look.setAdapter(b);
  EXPECT_EQ(look.take(), replaced);
  Q_EMIT a->changed();
  EXPECT_EQ(look.take(), nothing) << "the former adapter is no longer followed";
  Q_EMIT b->changed();
  EXPECT_EQ(look.take(), recomputed);

  look.setAdapter(nullptr);
  EXPECT_EQ(look.adapter(), nullptr);
  EXPECT_EQ(look.take(), replaced);
  Q_EMIT b->changed();
  EXPECT_EQ(look.take(), nothing);
  EXPECT_EQ(look.replacedWith, (std::vector<ModelAdapter*>{a, b, nullptr}));
}

TEST(ModelLook, AnAdapterThatGoesLeavesNone) {
  auto rig = std::make_unique<DesktopModelRig>();
  TracingLook look;
  look.setAdapter(rig->adapter.get());
  // Drops the three events of setAdapter(), so the later check sees only what the adapter's
  // destruction causes.
  look.take();
  rig.reset();
  EXPECT_EQ(look.adapter(), nullptr);
  EXPECT_EQ(look.take(), nothing);
  DesktopModelRig next;
  look.setAdapter(next.adapter.get());
  EXPECT_EQ(look.take(), replaced);
}

TEST(ModelLook, QmlSetsTheAdapterThroughTheBaseProperty) {
  DesktopModelRig rig;
  TracingLook look;
  // setProperty() returns true only for a declared property; an undeclared name would become a
  // dynamic property and return false.
  ASSERT_TRUE(look.setProperty("adapter", QVariant::fromValue(rig.adapter.get())));
  EXPECT_EQ(look.adapter(), rig.adapter.get());
  EXPECT_EQ(look.take(), replaced);
}

}  // namespace modelLookTest
}  // namespace wren::ui
