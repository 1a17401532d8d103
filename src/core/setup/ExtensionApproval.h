#pragma once
// The approval state of the VPN service (the privileged part that holds tunnels) as answers about it
// arrive: the outcomes of install requests, the system's report that the user must authorise, the
// installed builds the service manager lists, and the user's return from the settings. A plain value
// type; it makes no system call. The set-up model holds one and feeds it every answer.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wren {

enum class ExtensionApproval { unknown, notRequested, waiting, on, restart, failed };

/// The case name ("notRequested", ...).
std::string_view toString(ExtensionApproval state);
/// The state a case name names; nothing for any other text.
std::optional<ExtensionApproval> extensionApprovalFrom(std::string_view text);

/// One installed build of the service, as the installer lists it.
struct ExtensionRecord {
  bool enabled = false;
  bool awaitingApproval = false;
  bool uninstalling = false;
  std::string bundleVersion;
  friend bool operator==(const ExtensionRecord&, const ExtensionRecord&) = default;
};

/// One answer about the service.
struct ExtensionEvent {
  struct Properties {
    std::vector<ExtensionRecord> records;
    friend bool operator==(const Properties&, const Properties&) = default;
  };
  struct Failed {
    long code = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Submitted {
    friend bool operator==(const Submitted&, const Submitted&) = default;
  };
  struct NeedsUserApproval {
    friend bool operator==(const NeedsUserApproval&, const NeedsUserApproval&) = default;
  };
  struct Completed {
    friend bool operator==(const Completed&, const Completed&) = default;
  };
  struct WillCompleteAfterReboot {
    friend bool operator==(const WillCompleteAfterReboot&, const WillCompleteAfterReboot&) = default;
  };
  struct ReturnedFromSettings {
    friend bool operator==(const ReturnedFromSettings&, const ReturnedFromSettings&) = default;
  };
  using Value =
      std::variant<Properties, Failed, Submitted, NeedsUserApproval, Completed, WillCompleteAfterReboot, ReturnedFromSettings>;

  Value value;

  static ExtensionEvent properties(std::vector<ExtensionRecord> records) { return {Properties{std::move(records)}}; }
  static ExtensionEvent failed(long code) { return {Failed{code}}; }
  static ExtensionEvent submitted() { return {Submitted{}}; }
  static ExtensionEvent needsUserApproval() { return {NeedsUserApproval{}}; }
  static ExtensionEvent completed() { return {Completed{}}; }
  static ExtensionEvent willCompleteAfterReboot() { return {WillCompleteAfterReboot{}}; }
  static ExtensionEvent returnedFromSettings() { return {ReturnedFromSettings{}}; }

  friend bool operator==(const ExtensionEvent&, const ExtensionEvent&) = default;
};

class ExtensionApprovalMachine {
 public:
  /// The installer error codes the machine tells apart.
  struct Code {
    static constexpr long unsupportedParentBundleLocation = 3;
    static constexpr long requestCanceled = 11;
    static constexpr long requestSuperseded = 12;
    static constexpr long authorizationRequired = 13;
  };

  explicit ExtensionApprovalMachine(std::string ourVersion) : ourVersion_(std::move(ourVersion)) {}

  /// Applies one event; the new state when the state changed, nothing when it stayed (the flags may
  /// change either way).
  std::optional<ExtensionApproval> apply(const ExtensionEvent& event);
  /// No request alive, not still off; `notRequested` unless on.
  void reset();
  void settingsOpened() { stillOff_ = false; }
  void replacementSent() { replacementDue_ = false; }

  ExtensionApproval state() const { return state_; }
  bool requestAlive() const { return requestAlive_; }
  bool stillOff() const { return stillOff_; }
  bool replacementDue() const { return replacementDue_; }
  const std::string& ourVersion() const { return ourVersion_; }

 private:
  ExtensionApproval state_ = ExtensionApproval::unknown;
  bool requestAlive_ = false;
  bool stillOff_ = false;
  bool replacementDue_ = false;
  std::string ourVersion_;
};

/// Where the user authorises the service on this system, and the settings addresses that open it.
enum class ExtensionSettingsGuide { privacySecurity, networkExtensions, generic };

std::string_view toString(ExtensionSettingsGuide guide);
namespace ExtensionSettings {
/// The guide for a major system version: below 15 `privacySecurity`, below 28 `networkExtensions`,
/// else `generic`.
ExtensionSettingsGuide forMajor(int major);
/// The settings programs to open, in order: none here, since the approval is the system's
/// authentication dialog that the activation request brings up.
std::vector<std::string> settingsLinks(ExtensionSettingsGuide guide);
}  // namespace ExtensionSettings

}  // namespace wren
