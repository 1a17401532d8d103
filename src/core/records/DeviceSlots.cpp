/*
 * Reads and writes the account's device list, one key table for a single slot and one for the list
 * around it. Each key in both tables is required, so there are no fallbacks to keep in step with
 * the structs.
 */
#include "core/records/DeviceSlots.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto slotKeys = json::table(                                //
    json::required("id", &DeviceSlot::id).acceptWholeFloats(),   //
    json::required("label", &DeviceSlot::label),                 //
    json::required("platform", &DeviceSlot::platform),           //
    json::required("created_at", &DeviceSlot::createdAt),        //
    json::required("current", &DeviceSlot::current));

// The limit, the used count and at_limit are taken as sent; none is computed from the others or
// from the number of devices.
const auto slotsKeys = json::table(                                         //
    json::required("limit", &DeviceSlots::limit).acceptWholeFloats(),      //
    json::required("used", &DeviceSlots::used).acceptWholeFloats(),        //
    json::required("current_registered", &DeviceSlots::currentRegistered),  //
    json::required("at_limit", &DeviceSlots::atLimit),                      //
    json::required("devices", &DeviceSlots::devices));

}  // namespace

DeviceSlot DeviceSlot::read(const json::Value& v) { return slotKeys.read(v); }
void DeviceSlot::write(json::Ordered& out) const { slotKeys.write(*this, out); }
DeviceSlots DeviceSlots::read(const json::Value& v) { return slotsKeys.read(v); }
void DeviceSlots::write(json::Ordered& out) const { slotsKeys.write(*this, out); }

}  // namespace wren
