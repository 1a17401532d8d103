// Every text the notice page, the gate page and the other-VPN help card show, button labels and
// badges included, goes through the text lookup: with a table that holds them, no English is left.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "ui/UiHarness.h"

namespace wren::ui {
namespace pageTextsTest {
namespace {

void collectTexts(QQuickItem* item, QStringList& out) {
  if (!item->isVisible()) return;
  // Read-only text fields show text too (a gate's selectable detail line).
  if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
    const QString text = item->property("text").toString();
    if (!text.isEmpty()) out << text;
  }
  for (QQuickItem* child : item->childItems()) collectTexts(child, out);
}

// Installs a table for the life of the object and puts the one before it back.
class TableSwitch {
 public:
  explicit TableSwitch(std::unordered_map<std::string, std::string> entries) : before_(TextLookup::installed()) {
    TextLookup::install(std::make_shared<const StringTable>(std::move(entries)));
  }
  ~TableSwitch() { TextLookup::install(before_); }
  TableSwitch(const TableSwitch&) = delete;
  TableSwitch& operator=(const TableSwitch&) = delete;

 private:
  std::shared_ptr<const StringTable> before_;
};

TEST(PageTexts, EveryShownTextIsLookedUp) {
  const struct {
    const char* name;
    const char* qml;
    std::unordered_map<std::string, std::string> entries;
  } cases[] = {
      {"notice page",
       R"(NoticePage { anchors.fill: parent; title: "Location unavailable"; message: "Try another location.";
                       primaryLabel: "Got it"; primaryRun: () => {}; secondaryLabel: "Cancel";
                       secondaryRun: () => {}; footnote: "Nothing was changed."; onClose: () => {} })",
       {{"Location unavailable", "Локация недоступна"},
        {"Try another location.", "Выберите другую локацию."},
        {"Got it", "Понятно"},
        {"Cancel", "Отмена"},
        {"Nothing was changed.", "Ничего не изменено."}}},
      {"gate page",
       R"(GatePage { anchors.fill: parent; badge: "SERVICE PAUSED"; badgeTint: Theme.amber;
                     title: "We'll be right back"; message: "Wren is paused for maintenance.";
                     detail: "Back at 10:00"; actionLabel: "Check again"; actionRun: () => {};
                     footnote: "Your account is safe." })",
       {{"SERVICE PAUSED", "СЕРВИС ПРИОСТАНОВЛЕН"},
        {"We'll be right back", "Скоро вернёмся"},
        {"Wren is paused for maintenance.", "Wren на обслуживании."},
        {"Back at {0}", "Вернёмся в {0}"},
        {"Check again", "Проверить снова"},
        {"Your account is safe.", "Ваш аккаунт в безопасности."}}},
      {"other-VPN help card",
       R"(OtherVpnHelp { why: "Another VPN app is running."; openLabel: "Open"; run: () => {} })",
       {{"Another VPN app is on", "Включено другое VPN-приложение"},
        {"Turn it off, then connect again.", "Выключите его и подключитесь снова."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableSwitch table(c.entries);
    test::Scene scene(QString::fromUtf8(c.qml), 420, 760);
    scene.grab();
    QStringList shown;
    collectTexts(scene.rootItem(), shown);
    for (const auto& [english, translated] : c.entries) {
      const QString en = QString::fromStdString(english), ru = QString::fromStdString(translated);
      if (en.contains(QStringLiteral("{0}"))) {
        // A template: the number stays and the words around it are translated.
        EXPECT_TRUE(shown.contains(QString(ru).replace(QStringLiteral("{0}"), QStringLiteral("10:00"))))
            << shown.join(u'|').toStdString();
        continue;
      }
      EXPECT_TRUE(shown.contains(ru)) << english << " not shown translated; shown: " << shown.join(u'|').toStdString();
      EXPECT_FALSE(shown.contains(en)) << english << " shown in English";
    }
  }
}

}  // namespace
}  // namespace pageTextsTest
}  // namespace wren::ui
