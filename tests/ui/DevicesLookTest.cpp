// The devices page's rules over a model in virtual time: the loading, empty and full states, the
// rows' names and actions, and the two-tap confirmations as sequences of taps, with what reaches the
// service and what the page shows after a refusal.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include "DesktopModelRig.h"
#include "core/CoreResources.h"
#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "ui/account/DeviceLimitLook.h"
#include "ui/account/DevicesLook.h"

namespace wren::ui {
namespace devicesLookTest {
namespace {

// Ids above 2^53, as the service gives them: a pass through a double would change them.
constexpr std::int64_t thisId = 9007199254740993;
constexpr std::int64_t phoneId = 9007199254740995;
// As doubles, the phone's id and this one would both round to 9007199254740996, so a lossy path
// would not just alter them but confuse the two devices.
constexpr std::int64_t tvId = 9007199254740997;

// `used` is passed apart from the list, so a case can claim 6 used slots while listing three
// devices.
DeviceSlots slots(std::int64_t used, std::int64_t limit, std::vector<DeviceSlot> devices) {
  DeviceSlots s;
  s.used = used;
  s.limit = limit;
  // For 0 of 0 this is true, though the page is expected not to call itself full then.
  s.atLimit = used >= limit;
  s.currentRegistered = true;
  s.devices = std::move(devices);
  return s;
}

// Each entry exercises another rule: this computer, a device without a label, and one with a
// label, a mixed-case platform and a date cut short. Tests address the rows by this order: 0 is
// this computer, 1 the phone, 2 the TV.
DeviceSlots threeDevices() {
  return slots(3, 5,
               {{thisId, "ThinkPad", "linux", "2026-01-03T10:00:00Z", true},
                {phoneId, "", "android", "2025-11-20T08:30:00Z", false},
                {tvId, "Living room", "Android_TV", "2025-12", false}});
}

// Ids cross to the page as decimal strings, which keep all their digits.
QString id(std::int64_t v) { return QString::number(v); }

// `look` is declared after `rig`, so it is destroyed first, while the adapter it was given still
// exists.
struct DevicesRig {
  DevicesRig() {
    rig.scene(ModelScene::signedIn);
    // What the service will answer to a later reload; the list the model holds is set separately,
    // through loaded().
    rig.rig.api.devicesValue = threeDevices();
    look.setAdapter(rig.adapter.get());
  }
  // Puts the list straight into the model, without a service call. The flush is needed because the
  // look hears of changes through a queued signal.
  void loaded(DeviceSlots s) {
    rig.model().setDeviceSlots(std::move(s));
    rig.flush();
  }
  QVariantMap row(int i) const { return look.rows().at(i).toMap(); }
  test::DesktopModelRig rig;
  DevicesLook look;
};

TEST(DevicesLook, LoadingEmptyAndFullStates) {
  struct Case {
    std::optional<DeviceSlots> slots;
    QString count;
    bool bar, full;
    int rows, others;
    const char* tint;
  };
  // A missing list reads as loading, an empty one as a count. The bar needs a limit above zero,
  // and being full also needs `used` to reach it: 0 of 0 shows neither, while 6 of 5 is full and
  // keeps its true count. The others leave out this computer, so three rows give 2.
  const Case cases[] = {
      {std::nullopt, QStringLiteral("Loading…"), false, false, 0, 0, "mint"},
      {slots(0, 5, {}), QStringLiteral("0 of 5 in use"), true, false, 0, 0, "mint"},
      {slots(0, 0, {}), QStringLiteral("0 of 0 in use"), false, false, 0, 0, "mint"},
      {slots(1, 5, {{thisId, "", "linux", "2026-01-03", true}}), QStringLiteral("1 of 5 in use"), true, false, 1, 0, "mint"},
      {threeDevices(), QStringLiteral("3 of 5 in use"), true, false, 3, 2, "mint"},
      {slots(3, 3, threeDevices().devices), QStringLiteral("3 of 3 in use"), true, true, 3, 2, "amber"},
      {slots(6, 5, threeDevices().devices), QStringLiteral("6 of 5 in use"), true, true, 3, 2, "amber"},
  };
  for (const auto& c : cases) {
    // A new rig for each case, so no state carries over from the last one.
    DevicesRig r;
    r.rig.model().setDeviceSlots(c.slots);
    r.rig.flush();
    EXPECT_EQ(r.look.loaded(), c.slots.has_value());
    EXPECT_EQ(r.look.countText(), c.count);
    EXPECT_EQ(r.look.showBar(), c.bar) << c.count.toStdString();
    EXPECT_EQ(r.look.full(), c.full) << c.count.toStdString();
    EXPECT_EQ(r.look.barTint(), QString::fromLatin1(c.tint)) << c.count.toStdString();
    EXPECT_EQ(r.look.rows().size(), c.rows);
    EXPECT_EQ(r.look.otherCount(), c.others);
  }
}

TEST(DevicesLook, RowsNameTheDevicesAndMarkThisOne) {
  DevicesRig r;
  r.loaded(threeDevices());
  EXPECT_EQ(r.row(0).value(QStringLiteral("id")).toString(), id(thisId)) << "all 64 bits survive";
  EXPECT_EQ(r.row(0).value(QStringLiteral("actionText")).toString(), QStringLiteral("This computer"));
  EXPECT_TRUE(r.row(0).value(QStringLiteral("current")).toBool());
  // The phone has no label, so its platform gives the title.
  EXPECT_EQ(r.row(1).value(QStringLiteral("title")).toString(), QStringLiteral("Android"));
  EXPECT_FALSE(r.row(1).value(QStringLiteral("titleVerbatim")).toBool()) << "a platform name may be looked up";
  EXPECT_EQ(r.row(1).value(QStringLiteral("icon")).toString(), QStringLiteral("phone"));
  // A full timestamp is cut to its day; the TV's "2025-12", which has no day, is shown as it is.
  EXPECT_EQ(r.row(1).value(QStringLiteral("date")).toString(), QStringLiteral("2025-11-20"));
  EXPECT_EQ(r.row(2).value(QStringLiteral("title")).toString(), QStringLiteral("Living room"));
  EXPECT_TRUE(r.row(2).value(QStringLiteral("titleVerbatim")).toBool()) << "the user's own label is never a lookup key";
  // "Android_TV" must be told from plain "android", which gets the phone icon.
  EXPECT_EQ(r.row(2).value(QStringLiteral("icon")).toString(), QStringLiteral("tv"));
  EXPECT_EQ(r.row(2).value(QStringLiteral("date")).toString(), QStringLiteral("2025-12"));
  EXPECT_EQ(r.look.othersLine(), QStringLiteral("2 other devices lose access. This computer stays signed in."));
  // With the TV gone one other device is left, which takes the singular sentence.
  r.loaded(slots(2, 5, {threeDevices().devices[0], threeDevices().devices[1]}));
  EXPECT_EQ(r.look.othersLine(), QStringLiteral("1 other device loses access. This computer stays signed in."));
}

TEST(DevicesLook, RowsStayPutAcrossUnrelatedChanges) {
  // The page's cards are remade when the rows change: a press on Remove must survive the model's
  // other publications (syncs, latencies, the address).
  DevicesRig r;
  r.loaded(threeDevices());
  // Created after the first load, so that the load's own change is not counted.
  QSignalSpy rowsChanged(&r.look, &DevicesLook::rowsChanged);
  r.rig.model().setWhoami(std::nullopt);
  r.rig.model().setLatency({{"lt-1", 12}});
  r.rig.flush();
  EXPECT_EQ(rowsChanged.count(), 0);
  // Being busy alters the action text of the removable rows, so here the signal is due.
  r.rig.model().setBusy(true);
  r.rig.flush();
  EXPECT_EQ(rowsChanged.count(), 1) << "Working… is a change of the rows";
  // The device-limit page keeps the same rule, checked on the same model.
  DeviceLimitLook limit;
  limit.setAdapter(r.rig.adapter.get());
  QSignalSpy limitRows(&limit, &DeviceLimitLook::rowsChanged);
  // The latency differs from the 12 set before, so the model does have something new to publish.
  r.rig.model().setLatency({{"lt-1", 15}});
  r.rig.flush();
  EXPECT_EQ(limitRows.count(), 0);
}

// One tap of the page, and the state after it.
enum class Tap { removePhone, removeTv, removeThis, signOutOthers, elsewhere };
// What is expected once the tap is handled. The two arms are separate states: a device and the
// sign-out card can be armed together.
struct Step {
  Tap tap;
  std::optional<std::int64_t> armed;
  bool armedAll;
};

void tap(DevicesLook& look, Tap t) {
  switch (t) {
    case Tap::removePhone: look.tapRemove(id(phoneId)); break;
    case Tap::removeTv: look.tapRemove(id(tvId)); break;
    case Tap::removeThis: look.tapRemove(id(thisId)); break;
    case Tap::signOutOthers: look.tapSignOutOthers(); break;
    case Tap::elsewhere: look.tapElsewhere(); break;
  }
}

TEST(DevicesLook, OneDeviceArmedAtATimeAndTheSignOutCardBesideIt) {
  const std::vector<Step> sequence = {
      {Tap::removePhone, phoneId, false},         // arms the phone
      {Tap::removeTv, tvId, false},               // the arm moves: only the TV is armed
      {Tap::removeThis, tvId, false},             // this computer has no Remove
      {Tap::signOutOthers, std::nullopt, true},   // arming the card clears the device's arm
      {Tap::removePhone, phoneId, true},          // a device arms beside the armed card
      {Tap::elsewhere, std::nullopt, false},      // a tap elsewhere disarms both
      {Tap::elsewhere, std::nullopt, false},
  };
  // One rig serves the whole sequence, so each step starts from the state the step before it left.
  DevicesRig r;
  r.loaded(threeDevices());
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    tap(r.look, sequence[i].tap);
    r.rig.flush();
    EXPECT_EQ(r.look.armed(), sequence[i].armed) << "step " << i;
    EXPECT_EQ(r.look.armedAll(), sequence[i].armedAll) << "step " << i;
    for (int row = 0; row < 3; ++row) {
      // No device has the id 0, so when nothing is armed this expects every row to be unarmed.
      const bool armed = r.row(row).value(QStringLiteral("id")).toString() == id(sequence[i].armed.value_or(0));
      EXPECT_EQ(r.row(row).value(QStringLiteral("armed")).toBool(), armed) << "step " << i << " row " << row;
    }
  }
  // The phone is tapped twice in the sequence, but its arm was lost in between, so the later tap
  // counts as a first one again.
  EXPECT_EQ(r.rig.rig.api.count("replaceDevice"), 0u) << "no first tap removes anything";
  EXPECT_EQ(r.rig.rig.api.count("signOutOtherDevices"), 0u);
}

TEST(DevicesLook, TheSecondTapRemovesAndARefusalShowsTheServicesWordsUntilALaterSuccess) {
  DevicesRig r;
  r.loaded(threeDevices());
  // Accents, markup and both kinds of placeholder: the text must pass through without being
  // formatted, translated or stripped.
  const std::string refusal = "Ce appareil est protégé <b>%1</b> {0}";
  r.rig.rig.api.behaviour["replaceDevice"].error = ApiError(409, "device_locked", refusal);
  r.look.tapRemove(id(tvId));
  EXPECT_EQ(r.row(2).value(QStringLiteral("actionText")).toString(), QStringLiteral("Tap again to remove"));
  r.look.tapRemove(id(tvId));
  // Checked before the flush: the second tap drops the arm at once, without waiting for the
  // service's answer.
  EXPECT_FALSE(r.look.armed().has_value());
  r.rig.flush();
  // The fake records the id even though it refuses the request.
  EXPECT_EQ(r.rig.rig.api.replaced, (std::vector<std::int64_t>{tvId}));
  EXPECT_EQ(r.look.error().toStdString(), refusal) << "as the service wrote it";
  // Arming and disarming keep the line; a later success clears it.
  r.look.tapRemove(id(phoneId));
  r.look.tapElsewhere();
  EXPECT_EQ(r.look.error().toStdString(), refusal);
  // Without the scripted error the fake accepts the next removal.
  r.rig.rig.api.behaviour.erase("replaceDevice");
  r.look.tapRemove(id(phoneId));
  r.look.tapRemove(id(phoneId));
  r.rig.flush();
  EXPECT_EQ(r.rig.rig.api.replaced, (std::vector<std::int64_t>{tvId, phoneId}));
  EXPECT_TRUE(r.look.error().isEmpty());
}

// The card is armed before the model turns busy, which shows that an existing arm outlasts the
// busy state while new taps are ignored.
TEST(DevicesLook, WhileBusyNothingArmsOrStarts) {
  DevicesRig r;
  r.loaded(threeDevices());
  r.look.tapSignOutOthers();
  r.rig.model().setBusy(true);
  r.rig.flush();
  EXPECT_EQ(r.row(1).value(QStringLiteral("actionText")).toString(), QStringLiteral("Working…"));
  // This computer's row has no action to wait for, so its text stays.
  EXPECT_EQ(r.row(0).value(QStringLiteral("actionText")).toString(), QStringLiteral("This computer"));
  EXPECT_EQ(r.look.signOutText(), QStringLiteral("Working…"));
  r.look.tapRemove(id(phoneId));
  r.look.tapSignOutOthers();
  r.rig.flush();
  EXPECT_FALSE(r.look.armed().has_value());
  EXPECT_TRUE(r.look.armedAll()) << "the busy card neither fires nor disarms";
  EXPECT_EQ(r.rig.rig.api.count("signOutOtherDevices"), 0u);
  r.look.tapElsewhere();
  EXPECT_FALSE(r.look.armedAll()) << "a tap elsewhere still disarms";
}

TEST(DevicesLook, SigningOutTheOthersTakesTwoTapsAndReloads) {
  DevicesRig r;
  r.loaded(threeDevices());
  // Set after the first load, so the model still holds three devices: the others can drop to 0
  // only through a reload after the sign-out.
  r.rig.rig.api.devicesValue = slots(1, 5, {threeDevices().devices[0]});
  r.look.tapSignOutOthers();
  EXPECT_EQ(r.look.signOutText(), QStringLiteral("Tap again to confirm"));
  EXPECT_EQ(r.look.signOutName(), QStringLiteral("Tap again to sign out other devices"));
  r.look.tapSignOutOthers();
  r.rig.flush();
  EXPECT_EQ(r.rig.rig.api.count("signOutOtherDevices"), 1u);
  EXPECT_EQ(r.look.otherCount(), 0);
  EXPECT_FALSE(r.look.armedAll());
  EXPECT_TRUE(r.look.error().isEmpty());
}

// ---- the device-limit page ---------------------------------------------------------------------

struct LimitRig {
  LimitRig() {
    rig.scene(ModelScene::noticeDeviceLimit);
    look.setAdapter(rig.adapter.get());
  }
  test::DesktopModelRig rig;
  DeviceLimitLook look;
};

TEST(DevicesLook, F5RefreshesTheListAndNoOtherKeyDoes) {
  const struct {
    int key;
    bool taken;
  } cases[] = {
      {Qt::Key_F5, true}, {Qt::Key_F4, false}, {Qt::Key_R, false}, {Qt::Key_Return, false}, {Qt::Key_Escape, false},
  };
  DevicesRig r;
  // Lets work that is already pending finish, so that it does not add to the counts below.
  r.rig.flush();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Compared as a difference, since earlier steps have called the service too. F5 must add one
    // call, the other keys none.
    const auto before = r.rig.rig.api.count("devices");
    EXPECT_EQ(r.look.key(c.key), c.taken);
    r.rig.flush();
    EXPECT_EQ(r.rig.rig.api.count("devices"), before + (c.taken ? 1u : 0u));
  }
  // The list it brings is shown.
  EXPECT_TRUE(r.look.loaded());
  // These rows come from the fake service's answer, as this test never calls loaded().
  EXPECT_EQ(r.look.rows().size(), 3);
}

TEST(DeviceLimitLook, States) {
  struct Case {
    const char* name;
    std::optional<DeviceSlots> slots;
    bool busy;
    QString badge;
    int rows;
    QString action;
  };
  const DeviceSlots full = slots(3, 3, threeDevices().devices);
  // Without a list the badge still shows 5 / 5, matching the five devices in the explanation
  // below. Once loaded it uses the list's numbers, and the three devices give two rows.
  const Case cases[] = {
      {"not loaded", std::nullopt, false, QStringLiteral("5 / 5 DEVICES"), 0, QString()},
      {"loaded", full, false, QStringLiteral("3 / 3 DEVICES"), 2, QStringLiteral("Replace")},
      {"busy", full, true, QStringLiteral("3 / 3 DEVICES"), 2, QStringLiteral("Working…")},
  };
  for (const auto& c : cases) {
    LimitRig r;
    r.rig.model().setDeviceSlots(c.slots);
    r.rig.model().setBusy(c.busy);
    r.rig.flush();
    EXPECT_EQ(r.look.badge(), c.badge) << c.name;
    ASSERT_EQ(r.look.rows().size(), c.rows) << c.name;
    // The case that is not loaded has no rows, so its empty action text is not compared.
    for (const auto& row : r.look.rows()) {
      EXPECT_NE(row.toMap().value(QStringLiteral("id")).toString(), id(thisId)) << "this computer is never listed";
      EXPECT_EQ(row.toMap().value(QStringLiteral("actionText")).toString(), c.action) << c.name;
    }
  }
  // A rig with the scene untouched, since the cases above replaced its list.
  LimitRig r;
  EXPECT_EQ(r.look.explanation(),
            QStringLiteral("Your plan supports 5 devices. This computer is signed in, but it needs a slot before it can connect."));
}

// The page tells a plan of one device in the words of each shipped language.
TEST(DeviceLimitLook, APlanOfOneDeviceIsCountedInEachLanguage) {
  // `explanation` holds only the opening of the sentence and is matched as a prefix; `badge` is
  // compared whole.
  struct Case {
    const char* lang;
    int limit;
    QString explanation;
    QString badge;
  };
  // English parts 1 from the rest. Russian has three forms, here for 1, 2 and 5, and 21 takes the
  // form of 1 again, so a plain test for "equals one" would get it wrong.
  const Case cases[] = {
      {"en", 1, QStringLiteral("Your plan supports 1 device. This computer is signed in"), QStringLiteral("1 / 1 DEVICE")},
      {"en", 5, QStringLiteral("Your plan supports 5 devices. This computer is signed in"), QStringLiteral("5 / 5 DEVICES")},
      {"ru", 1, QStringLiteral("Ваш тариф поддерживает 1 устройство."), QStringLiteral("1 / 1 УСТРОЙСТВО")},
      {"ru", 2, QStringLiteral("Ваш тариф поддерживает 2 устройства."), QStringLiteral("2 / 2 УСТРОЙСТВА")},
      {"ru", 5, QStringLiteral("Ваш тариф поддерживает 5 устройств."), QStringLiteral("5 / 5 УСТРОЙСТВ")},
      {"ru", 21, QStringLiteral("Ваш тариф поддерживает 21 устройство."), QStringLiteral("21 / 21 УСТРОЙСТВО")},
  };
  // The installed table is shared by the whole process, so it is kept here and put back after the
  // loop for the tests that follow.
  const auto before = TextLookup::installed();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.limit));
    auto table = StringTable::load(wren::test::sourceResources() / "i18n" / (std::string(c.lang) + ".json"));
    ASSERT_TRUE(table);
    // Installed before the rig is built, so that its texts are made in this language from the
    // start.
    TextLookup::install(std::make_shared<const StringTable>(std::move(*table)));
    LimitRig r;
    // Three devices are listed whatever the limit, so the number in the text has to come from the
    // limit and not from the rows.
    r.rig.model().setDeviceSlots(slots(c.limit, c.limit, threeDevices().devices));
    r.rig.flush();
    EXPECT_TRUE(r.look.explanation().startsWith(c.explanation)) << r.look.explanation().toStdString();
    EXPECT_EQ(r.look.badge(), c.badge);
  }
  TextLookup::install(before);
}

TEST(DeviceLimitLook, ReplacingAsksForASecondTapThenConnects) {
  LimitRig r;
  // The service's list after the replacement: 2 of 3, below the limit. The model itself starts
  // full, at 3 of 3.
  r.rig.rig.api.devicesValue = slots(2, 3, {threeDevices().devices[0], threeDevices().devices[1]});
  r.rig.model().setDeviceSlots(slots(3, 3, threeDevices().devices));
  r.rig.flush();
  r.look.tapReplace(id(tvId));
  r.rig.flush();
  EXPECT_TRUE(r.rig.rig.api.replaced.empty()) << "one tap replaces nothing";
  // The TV is row 1 here, not 2, because this page leaves out this computer.
  EXPECT_EQ(r.look.rows().at(1).toMap().value(QStringLiteral("actionText")).toString(), QStringLiteral("Tap again to replace"));
  // Disarming makes the next tap a first one again, so two more are needed for a replacement.
  r.look.tapElsewhere();
  EXPECT_FALSE(r.look.armed().has_value());
  r.look.tapReplace(id(tvId));
  r.look.tapReplace(id(tvId));
  r.rig.flush();
  EXPECT_EQ(r.rig.rig.api.replaced, (std::vector<std::int64_t>{tvId}));
  EXPECT_FALSE(r.rig.model().notice().has_value()) << "the page goes and the app connects";
  EXPECT_TRUE(r.look.error().isEmpty());
}

TEST(DeviceLimitLook, ARefusalAtTheLimitStaysWithItsMessageAndSignOutClearsTheNotice) {
  LimitRig r;
  // The service's list stays full as well, so a reload could not lift the limit by itself.
  r.rig.rig.api.devicesValue = slots(3, 3, threeDevices().devices);
  r.rig.model().setDeviceSlots(r.rig.rig.api.devicesValue);
  r.rig.rig.api.behaviour["replaceDevice"].error = ApiError(409, "conflict", "That device is busy right now.");
  r.rig.flush();
  r.look.tapReplace(id(phoneId));
  r.look.tapReplace(id(phoneId));
  r.rig.flush();
  EXPECT_EQ(r.look.error(), QStringLiteral("That device is busy right now."));
  // A refusal frees no slot, so the notice must remain and keep the page up.
  EXPECT_EQ(r.rig.model().notice(), AppModel::Notice::deviceLimit());
  // Signing out here takes a single call, with no second tap to confirm.
  r.look.signOut();
  r.rig.flush();
  EXPECT_FALSE(r.rig.model().isSignedIn());
  EXPECT_FALSE(r.rig.model().notice().has_value());
}

}  // namespace
}  // namespace devicesLookTest
}  // namespace wren::ui
