#pragma once
// Short display texts for traffic numbers, in binary multiples (1 KB = 1024 bytes). The same in every
// interface language: a full stop is the decimal separator whatever the process locale.

#include <cstdint>
#include <string>

namespace wren {

/// "1023 B", "1.5 KB", "150 KB", "1024 KB", "5 GB": whole-looking values (at least 100, or whole)
/// without decimals, others with one; gigabytes are the largest unit. Pure; any thread.
std::string formatBytes(std::int64_t bytes);

/// A byte count for short labels: "0 MB" below one mebibyte (zero and negative counts included),
/// else formatBytes of it. Pure; any thread.
std::string formatBytesShort(std::int64_t bytes);

/// "1.0 KB/s", "500 KB/s", "1.2 MB/s", up to terabytes per second: one decimal below 10 units, whole
/// numbers from 10 to 999, the next unit once the whole number would reach 1000. Rates under 1 KB/s,
/// negative or not finite read "0 KB/s". Pure; any thread.
std::string formatRate(double bytesPerSecond);

}  // namespace wren
