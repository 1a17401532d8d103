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
       "Другие устройства (3) потеряют доступ. Этот компьютер останется в системе."},
      {"the others' line for one", [] { return AccountText::othersLine(1, "computer"); },
       "1 другое устройство потеряет доступ. Этот компьютер останется в системе."},
      {"the protections count", [] { return ProtectionRules::title(2, 5); }, "Включено защит: 2 из 5"},
      {"the skip list's count", [] { return SplitTunnelLook::countLine(12); }, "В обход VPN: 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text(), c.russian) << c.what;
  TextLookup::install(before);
}

}  // namespace
}  // namespace filledTextsTest
}  // namespace wren::ui
