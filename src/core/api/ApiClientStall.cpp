// The base-stall memory: whether the API's own base URL stalled lately on this network. The port
// probe reads it before it probes, the road walk and the planning read and set it.

#include "core/api/ApiClient.h"

#include "core/telemetry/RoadReport.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace {

constexpr std::chrono::seconds stallInDefaults{21600};
constexpr std::string_view stallKeyPrefix = "wren.cloudflareStalledAt.";


}  // namespace

bool ApiClient::cloudflareStalledRecently(WallTime now) const {
  if (!ownsSession_ || !config_.relayEnabled) return false;
  if (roadMemory_.stalledRecently(now)) return true;
  auto stored = defaults_.getDouble(std::string(stallKeyPrefix) + netKey_()).value_or(0);
  if (!(stored > 0)) return false;
  double age = RoadReport::unixSeconds(now) - stored;
  return age >= 0 && age < static_cast<double>(stallInDefaults.count());
}

void ApiClient::markCloudflareStalled(WallTime at) {
  roadMemory_.stalledAt = at;
  if (ownsSession_ && config_.relayEnabled) {
    defaults_.set(std::string(stallKeyPrefix) + netKey_(), RoadReport::unixSeconds(at));
  }
}

}  // namespace wren
