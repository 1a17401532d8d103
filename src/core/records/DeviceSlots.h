#pragma once
// The account's registered devices.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace wren {

/// One registered device; identified by `id`.
struct DeviceSlot {
  std::int64_t id = 0;
  std::string label;
  std::string platform;
  std::string createdAt;  ///< as the service sends it
  bool current = false;   ///< this device's slot

  friend bool operator==(const DeviceSlot&, const DeviceSlot&) = default;
  static DeviceSlot read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

struct DeviceSlots {
  std::int64_t limit = 0;
  std::int64_t used = 0;
  bool currentRegistered = false;
  bool atLimit = false;
  std::vector<DeviceSlot> devices;  ///< in the service's order

  friend bool operator==(const DeviceSlots&, const DeviceSlots&) = default;
  static DeviceSlots read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
