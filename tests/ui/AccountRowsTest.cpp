// The account tab's two account-number rows, its signed-in blocks (identity card, sign-out bar,
// delete button) and the "Your data" page, drawn in both appearances without a QML warning and driven
// by the mouse: what a copy takes and how long it shows, what the identity card says for each account,
// what the busy flag stops and what it does not, where the page's column sits, which rows carry a
// separator, and what the policy and delete rows do for a signed-in and a signed-out user.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "DesktopModelRig.h"
#include "core/platform/SystemActions.h"
#include "ui/UiHarness.h"
#include "ui/account/NumberRowLook.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace accountRowsTest {
namespace {

struct RecordingActions final : SystemActions {
  std::vector<std::string> copied;
  std::vector<std::string> opened;
  void copy(const std::string& text) override { copied.push_back(text); }
  void open(const std::string& url) override { opened.push_back(url); }
  void openLanguageSettings() override {}
};

QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
QPoint centre(QQuickItem* item) { return box(item).center().toPoint(); }

QList<QQuickItem*> visible(test::Scene& scene, const char* name) { return scene.shownItems(name); }

struct Rig {
  Rig(ModelScene s, const QString& body, int width, int height) : scene(body, width, height) {
    rig.rig.env.env.actions = &actions;
    rig.scene(s);
    scene.rootItem()->setSize({double(width), double(height)});
    scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
    flush();
  }
  void flush() {
    rig.flush();
    scene.settle();
    rig.flush();
    scene.grab();
  }
  void click(QQuickItem* item) {
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(item));
    flush();
  }
  RecordingActions actions;
  test::DesktopModelRig rig;
  test::Scene scene;
};

const QString kRows = QStringLiteral(R"(
    Column {
        property ModelAdapter adapter: null
        property string number: ""
        width: 420
        AccountNumberRow { objectName: "labelled"; width: 420; adapter: parent.adapter; number: parent.number }
        NumberRow { objectName: "listed"; width: 420; adapter: parent.adapter; number: parent.number }
    })");

TEST(NumberRowLook, ACopyTakesTheNumberCharactersAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"4729 1055 3821 6604", "4729105538216604"},
      {"472-9105", "4729105"},  // short: shown with its dash, copied without
      {"", ""},
      {"\u2066""1234 5678\u2069", "12345678"},
      {"\u0664\u0667\u0662\u0669 \u0661\u0660\u0665\u0665", "\u0664\u0667\u0662\u0669\u0661\u0660\u0665\u0665"},
  };
  for (const auto& [shown, taken] : cases) {
    EXPECT_EQ(NumberRowLook::copyText(QString::fromUtf8(shown)), QString::fromUtf8(taken)) << shown;
  }
}

TEST(NumberRows, EachCopiesTheDigitsAndShowsCopiedUntilTheFirstWaitEnds) {
  for (bool dark : {false, true}) {
    Rig r(ModelScene::signedIn, kRows, 420, 160);
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    r.scene.rootItem()->setProperty("number", QStringLiteral("4729 1055 3821 6604"));
    r.flush();
    SCOPED_TRACE(dark ? "dark" : "light");

    struct Row {
      const char* row;
      const char* button;
    };
    for (const Row& row : {Row{"labelled", "copyAccountNumber"}, Row{"listed", "copyNumberIcon"}}) {
      SCOPED_TRACE(row.row);
      auto* item = r.scene.item(row.row);
      auto* look = item->property("look").value<NumberRowLook*>();
      ASSERT_TRUE(look);
      EXPECT_EQ(look->isolated(), QStringLiteral("\u20664729 1055 3821 6604\u2069"));
      // The values it took, in order: on a loaded machine both taps may land after the first wait ended,
      // so what the row showed is read from its changes rather than at one moment.
      constexpr int copiedFor = 300;
      look->setCopiedFor(copiedFor);
      std::vector<bool> shown;
      QObject::connect(look, &NumberRowLook::copiedChanged, look, [&] { shown.push_back(look->copied()); });
      auto* button = visible(r.scene, row.button).value(0);
      ASSERT_TRUE(button);
      EXPECT_GE(button->height(), 48);
      r.click(button);
      r.click(button);
      ASSERT_GE(r.actions.copied.size(), 2u);
      EXPECT_EQ(r.actions.copied.back(), "4729105538216604");
      ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty() && !look->copied(); }, 10000));
      // The second tap's wait ends later and changes nothing: one on, one off.
      QTest::qWait(copiedFor + 100);
      EXPECT_FALSE(look->copied());
      // Two taps inside one wait: one on, one off; taps slowed apart past the wait are two copies.
      EXPECT_TRUE(shown == (std::vector<bool>{true, false}) || shown == (std::vector<bool>{true, false, true, false}));
      QObject::disconnect(look, &NumberRowLook::copiedChanged, look, nullptr);
      r.actions.copied.clear();
    }
    EXPECT_TRUE(r.scene.takeWarnings().isEmpty());
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

TEST(NumberRows, TheLabelledRowSaysCopiedInMintWhileTheCopyShows) {
  Rig r(ModelScene::signedIn, kRows, 420, 160);
  auto* look = r.scene.item("labelled")->property("look").value<NumberRowLook*>();
  ASSERT_TRUE(look);
  look->setCopiedFor(10000);
  auto* label = visible(r.scene, "copyLabel").value(0);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copy"));
  // An empty number still copies (the empty text) and still shows the feedback.
  r.click(visible(r.scene, "copyAccountNumber").value(0));
  ASSERT_EQ(r.actions.copied, std::vector<std::string>{""});
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("Copied"));
  EXPECT_EQ(label->property("color").value<QColor>(), test::token("mint", false));
  auto* glyph = visible(r.scene, "copyGlyph").value(0);
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->property("icon").toString(), QStringLiteral("copy")) << "the other row keeps its own state";
}

const QString kYourData = QStringLiteral(R"(
    Item {
        property ModelAdapter adapter: null
        property int dismissed: 0
        YourDataView { objectName: "page"; anchors.fill: parent; adapter: parent.adapter; dismiss: function() { parent.dismissed += 1 } }
    })");

TEST(YourData, ListsWhatIsNeverAndWhatIsKeptInALeadingColumn) {
  for (bool dark : {false, true}) {
    Rig r(ModelScene::signedIn, kYourData, 900, 900);
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    r.flush();
    SCOPED_TRACE(dark ? "dark" : "light");
    auto* column = visible(r.scene, "keepColumn").value(0);
    ASSERT_TRUE(column);
    EXPECT_DOUBLE_EQ(column->width(), 640);
    EXPECT_DOUBLE_EQ(box(column).left(), 0) << "against the leading edge, not centred";

    EXPECT_EQ(visible(r.scene, "neverRow").size(), 4);
    EXPECT_EQ(visible(r.scene, "keptRow").size(), 2);
    // The first row of each card has no separator; every later row has one.
    EXPECT_EQ(visible(r.scene, "rowHairline").size(), 3 + 1);
    auto texts = visible(r.scene, "neverText");
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0]->property("text").toString(), QStringLiteral("The websites, apps or addresses you connect to."));
    EXPECT_EQ(texts[3]->property("text").toString(), QStringLiteral("A record of the IP address you connect from."));
    // The dot of a kept row sits beside the first line of a text that wraps.
    auto* longRow = visible(r.scene, "keptRow").value(1);
    auto* dot = visible(r.scene, "keptDot").value(1);
    ASSERT_TRUE(longRow && dot);
    EXPECT_LT(box(dot).top() - box(longRow).top(), 24);

    const QImage frame = r.scene.grab().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(test::near(frame.pixelColor(frame.width() - 3, frame.height() - 3), test::token("base", dark), 4));
    EXPECT_TRUE(r.scene.takeWarnings().isEmpty());
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

TEST(YourData, ThePolicyOpensTheSiteAndDeleteOnlyAsksWhileSignedIn) {
  Rig r(ModelScene::signedIn, kYourData, 700, 900);
  auto* policy = visible(r.scene, "keep_policy").value(0);
  ASSERT_TRUE(policy);
  EXPECT_GE(policy->height(), 48);
  r.click(policy);
  ASSERT_EQ(r.actions.opened.size(), 1u);
  EXPECT_TRUE(QString::fromStdString(r.actions.opened[0]).endsWith(QStringLiteral("/privacy")));

  auto* del = visible(r.scene, "keep_delete_account").value(0);
  ASSERT_TRUE(del);
  r.click(del);
  r.click(del);
  EXPECT_EQ(r.rig.model().notice(), AppModel::Notice::deleteAccount());
  EXPECT_TRUE(r.rig.model().isSignedIn()) << "the tap only raises the confirmation";
  EXPECT_EQ(r.rig.rig.api.count("deleteAccount"), 0u);

  // Signing out takes the delete row away at once; the policy card ends the page.
  r.rig.model().setNotice(std::nullopt);
  r.rig.scene(ModelScene::signedOut);
  r.flush();
  EXPECT_TRUE(visible(r.scene, "keep_delete_account").isEmpty());
  EXPECT_FALSE(visible(r.scene, "keep_policy").isEmpty());

  QTest::keyClick(&r.scene.window(), Qt::Key_Escape);
  r.flush();
  EXPECT_EQ(r.scene.rootItem()->property("dismissed").toInt(), 1);
  auto* close = visible(r.scene, "closeButton").value(0);
  ASSERT_TRUE(close);
  r.click(close);
  EXPECT_EQ(r.scene.rootItem()->property("dismissed").toInt(), 2);
}

const QString kSignedInBlocks = QStringLiteral(R"(
    Column {
        id: blocks
        property ModelAdapter adapter: null
        width: 420
        spacing: 12
        Panel { width: 420; IdentityCard { width: 388; adapter: blocks.adapter } }
        SignOutBar { width: 420; adapter: blocks.adapter }
        DeleteAccountButton { width: 420; adapter: blocks.adapter }
    })");

TEST(AccountSignedInBlocks, TheIdentityCardNamesTheAccountAndHowItSignsIn) {
  struct Case {
    std::optional<std::string> email;
    const char* method;
    QString line, methodLabel;
  };
  const Case cases[] = {
      {std::string("ada@example.org"), "browser", QStringLiteral("ada@example.org"), QStringLiteral("Website sign-in")},
      {std::nullopt, "google", QStringLiteral("Wren account"), QStringLiteral("Google sign-in")},
      {std::string(""), "Google", QStringLiteral("Wren account"), QStringLiteral("Verified email")},
      {std::string("Sign out"), "", QStringLiteral("Sign out"), QStringLiteral("Verified email")},
  };
  for (bool dark : {false, true}) {
    Rig r(ModelScene::signedIn, kSignedInBlocks, 420, 400);
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line.toStdString() + (dark ? " dark" : " light"));
      if (*c.method) r.rig.model().defaults().set("sign_in_method", std::string(c.method));
      else r.rig.model().defaults().remove("sign_in_method");
      r.rig.model().setAccount(Account{"4729105538216604", c.email, 5, false, false});
      r.flush();
      auto* line = visible(r.scene, "identityEmail").value(0);
      auto* method = visible(r.scene, "identityMethod").value(0);
      ASSERT_TRUE(line && method);
      EXPECT_EQ(line->property("text").toString(), c.line);
      EXPECT_EQ(line->property("textFormat").toInt(), int(Qt::PlainText));
      EXPECT_EQ(method->property("text").toString(), c.methodLabel);
      auto* number = visible(r.scene, "accountNumberText").value(0);
      ASSERT_TRUE(number);
      EXPECT_EQ(number->property("text").toString(), QStringLiteral("\u20664729 1055 3821 6604\u2069"));
    }
    EXPECT_TRUE(r.scene.takeWarnings().isEmpty());
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

TEST(AccountSignedInBlocks, ALongAddressKeepsItsEndAroundAnEllipsis) {
  Rig r(ModelScene::signedIn, kSignedInBlocks, 420, 400);
  const std::string address =
      "firstname.middlename.lastname.with.a.long.tail@departments.research.example-university.ac.uk";
  r.rig.model().setAccount(Account{"4729105538216604", address, 5, false, false});
  r.flush();
  auto* line = visible(r.scene, "identityEmail").value(0);
  ASSERT_TRUE(line);
  const QString shown = line->property("text").toString();
  const qsizetype cut = shown.indexOf(QChar(0x2026));
  ASSERT_GT(cut, 0) << shown.toStdString();
  EXPECT_TRUE(QString::fromStdString(address).startsWith(shown.left(cut))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral(".ac.uk"))) << shown.toStdString();
  // Two lines at most, and nothing more is dropped by the text item itself.
  EXPECT_LE(line->property("lineCount").toInt(), 2);
  EXPECT_FALSE(line->property("truncated").toBool());
  // A short one is shown whole.
  r.rig.model().setAccount(Account{"4729105538216604", std::string("ada@example.org"), 5, false, false});
  r.flush();
  EXPECT_EQ(line->property("text").toString(), QStringLiteral("ada@example.org"));
  EXPECT_TRUE(r.scene.takeWarnings().isEmpty());
}

TEST(AccountSignedInBlocks, SetUpLineAndWhatTheBusyFlagStops) {
  Rig r(ModelScene::signedIn, kSignedInBlocks, 420, 400);
  // No plan is saved: the set-up line shows, its button only once the set-up has failed.
  auto* setup = visible(r.scene, "identitySetupText").value(0);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->property("text").toString(), QStringLiteral("Setting up this computer\u2026"));
  EXPECT_TRUE(visible(r.scene, "identityFinishSetup").isEmpty());

  r.rig.model().setSetupFailed(true);
  r.flush();
  EXPECT_EQ(setup->property("text").toString(), QStringLiteral("This computer isn\u2019t set up yet."));
  EXPECT_EQ(setup->property("color").value<QColor>(), test::token("amber", false));
  auto* finish = visible(r.scene, "identityFinishSetup").value(0);
  ASSERT_TRUE(finish);
  EXPECT_TRUE(finish->isEnabled());

  // Busy: the finish button reads "Working…" and, like the sign-out bar, does nothing; the delete
  // button still raises the confirmation, and only that.
  r.rig.model().setBusy(true);
  r.flush();
  EXPECT_FALSE(finish->isEnabled());
  EXPECT_EQ(finish->property("contentItem").value<QQuickItem*>()->property("text").toString(), QStringLiteral("Working\u2026"));
  r.click(visible(r.scene, "account_sign_out").value(0));
  EXPECT_TRUE(r.rig.model().isSignedIn());
  r.click(visible(r.scene, "deleteAccountButton").value(0));
  EXPECT_EQ(r.rig.model().notice(), AppModel::Notice::deleteAccount());
  EXPECT_EQ(r.rig.rig.api.count("deleteAccount"), 0u);

  // Not busy: the bar signs out at once, with no confirmation.
  r.rig.model().setNotice(std::nullopt);
  r.rig.model().setBusy(false);
  r.flush();
  r.click(visible(r.scene, "account_sign_out").value(0));
  EXPECT_TRUE(QTest::qWaitFor([&] { r.flush(); return !r.rig.model().isSignedIn(); }, 5000));
}

}  // namespace
}  // namespace accountRowsTest
}  // namespace wren::ui
