// The language picker: its rows for a table of searches over the shipped languages, the checkmark on
// the stored choice, and Return, which picks the first row or does nothing on an empty list.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include "core/platform/Relauncher.h"
#include "core/text/AppLanguage.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/UiHarness.h"
#include "ui/desktop/LanguagePickerModel.h"
#include "ui/desktop/LanguageSetting.h"
#include "ui/root/UiRoot.h"

namespace wren::ui {
namespace languagePickerTest {
namespace {

// Runs the language picker first as a bare model and then inside QML scenes driven by mouse and
// keyboard. For the model tests, a fixture joins the model to a language setting, a settings file
// in a temporary folder and a relauncher that only counts, so a pick can be followed to the stored
// value and the relaunch without restarting anything. The scene tests check focus, filtering, and
// that a pick reaches the page or closes the menu.
struct CountingRelauncher : Relauncher {
  void relaunch() override { ++count; }
  int count = 0;
};

// The order of the members matters: the store needs the folder's path, the setting keeps pointers
// to the store and the relauncher, and the model gets the setting last. Destruction runs the other
// way, so nothing is left pointing at a member that is already gone.
struct Picker {
  // The root points the process at the source tree's resources, where the shipped tables are.
  UiRoot& root = test::root();
  wren::test::TempDir dir;
  SettingsStore store{dir.path() / "settings.json"};
  CountingRelauncher relauncher;
  LanguageSetting setting{nullptr, &store, &relauncher};
  LanguagePickerModel model;
  Picker() { model.setLanguage(&setting); }

  // Lists the rows in order by language code, with "-" for the system default row, so an expected
  // list fits in one line of a table.
  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const auto& r : model.rows()) {
      const auto m = r.toMap();
      out.push_back(m.value(QStringLiteral("systemDefault")).toBool() ? "-" : m.value(QStringLiteral("code")).toString().toStdString());
    }
    return out;
  }
  // Joins the names of all checked rows, so a second checkmark would show up as a longer string
  // instead of going unnoticed.
  std::string checked() const {
    std::string out;
    for (const auto& r : model.rows())
      if (r.toMap().value(QStringLiteral("checked")).toBool()) out += r.toMap().value(QStringLiteral("name")).toString().toStdString() + ";";
    return out;
  }
};

TEST(LanguagePicker, SearchTableOverTheShippedLanguages) {
  Picker p;
  // The tables below spell out rows for exactly these two languages, so another one would make
  // their expectations wrong.
  ASSERT_EQ(AppLanguage::available().size(), 2u);  // English and Russian ship
  struct Case {
    const char* query;
    std::vector<std::string> rows;
    bool divider;
  };
  // A search ignores case and matches anywhere in a row's names, its own or the English one. "e"
  // finds the system default and English, but not Russian, as neither "Russian" nor "Русский"
  // contains that letter.
  const Case cases[] = {
      {"", {"-", "en", "ru"}, true},
      {"  ", {"-", "en", "ru"}, false},  // blanks: every row, but the search is not empty as typed
      {"ru", {"ru"}, false},
      {"RUSSIAN", {"ru"}, false},
      {"русск", {"ru"}, false},
      {"engl", {"en"}, false},
      {"SYSTEM DEF", {"-"}, false},
      {"e", {"-", "en"}, false},
      {"zzz", {}, false},
  };
  // One model serves all the queries, so rows left over from the previous search would show up as
  // a failure.
  for (const auto& c : cases) {
    p.model.setQuery(QString::fromUtf8(c.query));
    EXPECT_EQ(p.codes(), c.rows) << c.query;
    EXPECT_EQ(p.model.dividerShown(), c.divider) << c.query;
  }
  // English's own name is its English name: no detail. Russian shows its English name.
  p.model.setQuery({});
  // With the search cleared, the rows are the system default at 0, English at 1 and Russian at 2.
  const auto rows = p.model.rows();
  EXPECT_EQ(rows[1].toMap().value(QStringLiteral("detail")).toString(), QString());
  EXPECT_EQ(rows[2].toMap().value(QStringLiteral("detail")).toString(), QStringLiteral("Russian"));
  EXPECT_EQ(rows[2].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Русский"));
}

TEST(LanguagePicker, CheckmarkFollowsTheStoredChoice) {
  Picker p;
  EXPECT_EQ(p.checked(), "System default;");
  // Written straight to the store, past the setting and the model, so the checkmark has to come
  // from what is stored.
  p.store.set(std::string(AppLanguage::choiceKey), SettingsStore::Strings{"ru"});
  EXPECT_EQ(p.checked(), "Русский;");
}

TEST(LanguagePicker, ReturnPicksTheFirstRowOrNothing) {
  struct Case {
    const char* query;
    bool picks;
    std::optional<std::string> stored;
    int relaunches;
  };
  const Case cases[] = {
      {"", true, std::nullopt, 0},  // the system default row while nothing is stored: only closes
      {" russ ", true, "ru", 1},
      {"zzz", false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so neither a stored choice nor a relaunch count carries over.
    Picker p;
    QSignalSpy picked(&p.model, &LanguagePickerModel::picked);
    p.model.setQuery(QString::fromUtf8(c.query));
    // submit tells whether there was a row to pick. With "zzz" the list is empty, so it returns
    // false, sends no signal and stores nothing.
    EXPECT_EQ(p.model.submit(), c.picks) << c.query;
    EXPECT_EQ(picked.count(), c.picks ? 1 : 0) << c.query;
    EXPECT_EQ(AppLanguage::chosen(p.store), c.stored) << c.query;
    // Only a changed choice relaunches: " russ " goes from nothing stored to "ru" and counts 1.
    EXPECT_EQ(p.relauncher.count, c.relaunches) << c.query;
  }
  // Picking the row already chosen closes the list and changes nothing.
  Picker p;
  p.store.set(std::string(AppLanguage::choiceKey), SettingsStore::Strings{"ru"});
  QSignalSpy picked(&p.model, &LanguagePickerModel::picked);
  // Row 2 of the unfiltered list is Russian, which was stored just above.
  p.model.pick(2);
  EXPECT_EQ(picked.count(), 1);
  EXPECT_EQ(p.relauncher.count, 0);
}

TEST(LanguagePicker, ListTakesTheKeyboardAndReturnClosesIt) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 300; height: 400
        property int picks: 0
        LanguagePickerList { objectName: "list"; onPicked: parent.picks += 1 }
    })"),
                    300, 400);
  // Active focus and key events depend on the window being active, so the test waits for that
  // before checking either.
  scene.window().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window(), 30000));
  auto* search = scene.item("search");
  EXPECT_TRUE(search->hasActiveFocus());
  EXPECT_FALSE(scene.item("clear")->isVisible());
  auto* rows = scene.item("rows");
  EXPECT_EQ(rows->property("count").toInt(), 3);
  // The keys go to the window, not to the field, so they reach the search only if it really has
  // the focus.
  QTest::keyClick(&scene.window(), Qt::Key_Z);
  QTest::keyClick(&scene.window(), Qt::Key_Z);
  EXPECT_TRUE(scene.item("clear")->isVisible());
  EXPECT_EQ(rows->property("count").toInt(), 0);
  QTest::keyClick(&scene.window(), Qt::Key_Return);
  EXPECT_EQ(scene.rootItem()->property("picks").toInt(), 0);
  // Replaces the typed "zz", leaving Russian as the one row for Return to pick.
  search->setProperty("text", QStringLiteral("rus"));
  EXPECT_EQ(rows->property("count").toInt(), 1);
  QTest::keyClick(&scene.window(), Qt::Key_Return);
  EXPECT_EQ(scene.rootItem()->property("picks").toInt(), 1);
}

TEST(LanguagePicker, MenuOpensThePickerAndAPickClosesIt) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 400; height: 500
        LanguageMenu { objectName: "menu"; x: 100; y: 10 }
    })"),
                    400, 500);
  scene.window().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window(), 30000));
  auto* menu = scene.item("menu");
  // Worked out once and used for all three clicks on the button.
  const QPoint centre = menu->mapToScene(QPointF(menu->width() / 2, menu->height() / 2)).toPoint();
  EXPECT_EQ(menu->property("text").toString(), QStringLiteral("Language"));
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre);
  scene.settle(20);
  ASSERT_TRUE(menu->property("open").toBool());
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre);  // the button toggles
  scene.settle(20);
  EXPECT_FALSE(menu->property("open").toBool());
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre);
  scene.settle(20);
  ASSERT_TRUE(menu->property("open").toBool());
  // The search is empty here, so Return takes the first row. The menu must close even though that
  // pick changes nothing.
  QTest::keyClick(&scene.window(), Qt::Key_Return);  // the first row: the system default, already chosen
  scene.settle(20);
  EXPECT_FALSE(menu->property("open").toBool());
}

}  // namespace
}  // namespace languagePickerTest
}  // namespace wren::ui
