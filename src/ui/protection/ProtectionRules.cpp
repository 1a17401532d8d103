/*
 * Turns the protection settings into what the page shows. checks builds the list that onCount
 * tallies, the tally and the list's length are what title takes, and fix picks the one remedy that
 * line can turn into a sentence. The functions keep no state between calls. Some results have
 * already gone through L while others are plain English still to be looked up, so a caller must
 * know which kind it holds.
 */
#include "ui/protection/ProtectionRules.h"

#include <algorithm>

#include "core/text/Fill.h"
#include "core/text/TextLookup.h"

namespace wren::ui {
namespace {

// Replaces the first occurrence only, and leaves the text as it is when a translation lacks the
// slot.
void fill(std::string& text, std::string_view slot, const std::string& value) {
  if (auto at = text.find(slot); at != std::string::npos) text.replace(at, slot.size(), value);
}

}  // namespace

std::vector<ProtectionRules::Check> ProtectionRules::checks(bool killSwitch, std::optional<bool> dnsBlocking,
                                                             bool autoConnect) {
  return {{"Kill switch", killSwitch}, {"Tracker blocking", dnsBlocking.value_or(false)}, {"Auto-connect", autoConnect}};
}

int ProtectionRules::onCount(const std::vector<Check>& checks) {
  return static_cast<int>(std::count_if(checks.begin(), checks.end(), [](const Check& c) { return c.on; }));
}

std::optional<ProtectionRules::Fix> ProtectionRules::fix(bool autoConnect, std::optional<bool> dnsBlocking) {
  if (!autoConnect) return Fix{FixKind::autoConnect, "Auto-connect is off", "Turn on auto-connect"};
  // An empty optional does not equal false, so an unknown state offers no tracker fix, although
  // checks lists it as off.
  if (dnsBlocking == false) return Fix{FixKind::trackers, "Tracker blocking is off", "Turn on tracker blocking"};
  return std::nullopt;
}

std::string ProtectionRules::title(int on, int total) {
  if (on == total) return L("Fully protected");
  // The total is passed as the count, not the number that are on, so 1 of 3 reads "1 of 3
  // protections on".
  return wren::fill(L("{0} of {1} protection on", "{0} of {1} protections on", total),
                    {std::to_string(on), std::to_string(total)});
}

std::string ProtectionRules::line(bool allOn, const std::optional<Fix>& fix) {
  if (allOn) return L("Every protection Wren offers is working for you.");
  // The fix's own title, as a sentence.
  if (fix) return L(fix->title) + ".";
  // Reached when what is off has no fix to offer, such as the kill switch alone.
  return L("Turn on the ones below for the strongest protection.");
}

std::string ProtectionRules::trackersLine(bool dnsBlocking) {
  return dnsBlocking ? "Known tracker and malware domains are stopped inside the tunnel"
                     : "Stops known tracker and malware domains inside the tunnel";
}

std::string ProtectionRules::lanLine(bool killSwitch, bool blockLan) {
  if (!killSwitch) return "Turn on the kill switch to change this";
  return blockLan ? "Blocked while connected" : "Printers and casting stay available";
}

std::string ProtectionRules::localSitesLine(bool killSwitch) {
  return killSwitch ? "Turn off the kill switch to change this" : "Banks and local sites use your normal connection";
}

int ProtectionRules::packetIndex(std::int64_t size) {
  // The bound repeats the length of packetSizes and must change with it. A size of 1420 gives 2,
  // while 1400 gives -1.
  for (int i = 0; i < 3; ++i)
    if (packetSizes[i] == size) return i;
  return -1;
}

std::string ProtectionRules::packetExplanation(std::int64_t size) {
  if (size == 1280) return "1280 bytes · for networks where pages stall";
  if (size == 1420) return "1420 bytes · for a clean home Wi\u2011Fi";
  return "1380 bytes · recommended";
}

std::string ProtectionRules::versionLine(const std::optional<std::string>& version) {
  std::string text = L("Wren VPN {0} · Wren Secure");
  fill(text, "{0}", version.value_or(""));
  return text;
}

}  // namespace wren::ui
