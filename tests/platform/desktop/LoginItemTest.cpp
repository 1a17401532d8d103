/*
 * Checks the autostart file behind a login item: writing it, removing it, reading its state and
 * escaping its text. The first test takes one entry through register, status and unregister in
 * that order and compares the file with the exact text expected. The others look at contents()
 * without writing a file, and at a folder that cannot be made. Registering and unregistering
 * return a problem or nothing, so nullopt is the good result.
 */
#include "platform/desktop/LoginItem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/fs/AtomicFile.h"
#include "support/TempDir.h"

namespace wren {
namespace loginItemTest {
namespace {

TEST(AutostartEntryTest, RegisterAndUnregister) {
  test::TempDir dir;
  // Neither config nor autostart exists yet, so registerItem() has to make the parent folders too.
  auto file = dir.path() / "config/autostart/test.wren.direct.desktop";
  AutostartEntry entry(file, "Wren VPN", "/home/u/Applications/Wren VPN.AppImage");
  EXPECT_EQ(entry.status(), LoginItem::Status::notRegistered);
  EXPECT_EQ(entry.unregisterItem(), std::nullopt) << "absent is not an error";
  EXPECT_EQ(entry.registerItem(), std::nullopt);
  EXPECT_EQ(entry.status(), LoginItem::Status::enabled);
  auto text = fs::readFile(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "[Desktop Entry]\nType=Application\nName=Wren VPN\n"
            "Exec=\"/home/u/Applications/Wren VPN.AppImage\" --autostart\n"
            "X-GNOME-Autostart-enabled=true\nTerminal=false\n");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type, which st_mode carries beside the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_TRUE(fs::temporariesOf(file).empty());
  EXPECT_EQ(entry.unregisterItem(), std::nullopt);
  EXPECT_EQ(entry.status(), LoginItem::Status::notRegistered);
}

TEST(AutostartEntryTest, ExecQuotesWhatTheEntryRulesReserve) {
  struct {
    const char* exec;
    // A reserved character is escaped twice, for the quoted argument and then for the string
    // value: a quote first gets one backslash, which is then doubled, and a single backslash ends
    // up as four. A percent sign is doubled instead, and a line break is dropped.
    const char* line;
  } rows[] = {
      {"/opt/w/wren", "Exec=\"/opt/w/wren\" --autostart"},
      {"/a \"b\"/$HOME/`x`", "Exec=\"/a \\\\\"b\\\\\"/\\\\$HOME/\\\\`x\\\\`\" --autostart"},
      {"/a\\b", "Exec=\"/a\\\\\\\\b\" --autostart"},
      {"/100%/w", "Exec=\"/100%%/w\" --autostart"},
      {"/a\nb", "Exec=\"/ab\" --autostart"},
  };
  for (const auto& r : rows) {
    AutostartEntry entry("/nonexistent/x.desktop", "Wren\nVPN", r.exec);
    auto text = entry.contents();
    // The added line break ties the match to the end of the line, so extra text after --autostart
    // would fail it.
    EXPECT_NE(text.find(std::string(r.line) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=WrenVPN\n"), std::string::npos) << "no line break enters the entry";
  }
  EXPECT_TRUE(AutostartEntry::startedFromEntry({"wren", "--autostart"}));
  EXPECT_FALSE(AutostartEntry::startedFromEntry({"wren"}));
}

TEST(AutostartEntryTest, UnwritableFolderIsReported) {
  // Not even root can create a folder in /proc, so this fails for every user who runs the tests.
  AutostartEntry entry("/proc/wren-no/autostart/x.desktop", "Wren VPN", "/opt/w/wren");
  EXPECT_TRUE(entry.registerItem().has_value());
  EXPECT_EQ(entry.status(), LoginItem::Status::notRegistered);
}

}  // namespace
}  // namespace loginItemTest
}  // namespace wren
