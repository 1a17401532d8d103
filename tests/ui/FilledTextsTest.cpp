// Texts that carry a number or a name are looked up as templates and filled afterwards, so the
// shipped Russian table translates them whatever the number or the name; a text built first would
// miss its template and stay English.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/CoreResources.h"
#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"
#include "ui/account/AccountText.h"
#include "ui/protection/ProtectionRules.h"
#include "ui/setup/SetupOverlayLook.h"
#include "ui/setup/SetupPages.h"
#include "ui/split/SplitTunnelLook.h"

namespace wren::ui {
namespace filledTextsTest {
namespace {

TEST(FilledTexts, TheRussianTableTranslatesTextsWithNumbersAndNames) {
  auto ru = StringTable::load(wren::test::sourceResources() / "i18n" / "ru.json");
  ASSERT_TRUE(ru);
  const auto before = TextLookup::installed();
  TextLookup::install(std::make_shared<const StringTable>(std::move(*ru)));
  const struct {
    const char* what;
    std::function<std::string()> text;
    const char* russian;
  } cases[] = {
      {"the step dots", [] { return SetupOverlayLook::dotsLabel(QStringLiteral("allow")).toStdString(); },
       "Шаг 3 из 5"},
      {"the step dots' rule", [] { return SetupPages::dotsLabel(DirectSetup::Step::ready); }, "Шаг 5 из 5"},
      {"the others' line with the device word",
       [] { return AccountText::othersLine(3, "computer"); },
       "3 других устройства потеряют доступ. Этот компьютер останется в системе."},
      {"the others' line for one", [] { return AccountText::othersLine(1, "computer"); },
       "1 другое устройство потеряет доступ. Этот компьютер останется в системе."},
      {"the protections count", [] { return ProtectionRules::title(2, 5); }, "Включено 2 из 5 защит"},
      {"the skip list's count", [] { return SplitTunnelLook::countLine(12); }, "12 идут в обход VPN"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.russian) << c.what;
  TextLookup::install(before);
}

// Each counted text of the screens in both shipped languages, over the counts whose forms differ:
// English one and other, Russian one (1, 21), few (2) and many (0, 5).
TEST(FilledTexts, CountedTextsTakeTheFormOfTheirCount) {
  struct Case {
    const char* lang;
    int count;
    const char* others;      // the device list's line about the other devices
    const char* skip;        // the skip list's count
    const char* protection;  // the protection title, the count being the protections there are
  };
  const Case cases[] = {
      {"en", 0, "0 other devices lose access.", "", "0 of 0 protections on"},
      {"en", 1, "1 other device loses access.", "1 skips the VPN", "0 of 1 protection on"},
      {"en", 2, "2 other devices lose access.", "2 skip the VPN", "0 of 2 protections on"},
      {"en", 5, "5 other devices lose access.", "5 skip the VPN", "0 of 5 protections on"},
      {"en", 21, "21 other devices lose access.", "21 skip the VPN", "0 of 21 protections on"},
      {"ru", 0, "0 других устройств потеряют доступ.", "", "Включено 0 из 0 защит"},
      {"ru", 1, "1 другое устройство потеряет доступ.", "1 идёт в обход VPN", "Включено 0 из 1 защиты"},
      {"ru", 2, "2 других устройства потеряют доступ.", "2 идут в обход VPN", "Включено 0 из 2 защит"},
      {"ru", 5, "5 других устройств потеряют доступ.", "5 идут в обход VPN", "Включено 0 из 5 защит"},
      {"ru", 21, "21 другое устройство потеряет доступ.", "21 идёт в обход VPN", "Включено 0 из 21 защиты"},
  };
  const auto before = TextLookup::installed();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.count));
    auto table = StringTable::load(wren::test::sourceResources() / "i18n" / (std::string(c.lang) + ".json"));
    ASSERT_TRUE(table);
    TextLookup::install(std::make_shared<const StringTable>(std::move(*table)));
    EXPECT_TRUE(AccountText::othersLine(c.count, "computer").starts_with(c.others))
        << AccountText::othersLine(c.count, "computer");
    EXPECT_EQ(SplitTunnelLook::countLine(static_cast<std::size_t>(c.count)), c.skip);
    if (c.count > 0) {
      EXPECT_EQ(ProtectionRules::title(0, c.count), c.protection);
    }
  }
  TextLookup::install(before);
}

}  // namespace
}  // namespace filledTextsTest
}  // namespace wren::ui
