#pragma once
// The user's split-tunnel list: sites, IPv4 addresses and IPv4 ranges whose traffic bypasses the
// VPN. Cleans typed entries into one canonical form, splits the list, and resolves the sites.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

#include <boost/asio/awaitable.hpp>

namespace wren {

struct Environment;

/// The list as handed to the provider (keychain item "skip_vpn_json", start option "skip").
struct SkipUpdate {
  std::vector<std::string> entries;    ///< canonical entries, in the user's order
  std::vector<std::string> addresses;  ///< resolved site addresses, "/32" or "/128" appended

  friend bool operator==(const SkipUpdate&, const SkipUpdate&) = default;
  static SkipUpdate read(const json::Value& v);  ///< both keys required; throws json::Error
  void write(json::Ordered& out) const;
};

namespace SkipList {

inline constexpr std::size_t maxEntries = 50;
inline constexpr std::size_t maxAddresses = 1000;
inline constexpr std::chrono::seconds refresh{300};

/// Why an entry is refused (thrown); `message()` is the text shown to the user.
class Problem : public std::exception {
 public:
  enum class Kind { invalid, tooWide, tooMany };
  explicit Problem(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  std::string message() const;
  const char* what() const noexcept override;
  friend bool operator==(const Problem& a, const Problem& b) { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

/// One typed entry to its canonical form; nothing for blank input. Throws `Problem`.
std::optional<std::string> clean(std::string_view entry);
/// A whole list: each entry cleaned in order (the first problem is thrown), blanks and repeats
/// dropped (the first occurrence keeps its place), more than `maxEntries` refused with `tooMany`.
std::vector<std::string> normalize(const std::vector<std::string>& entries);

/// A strict dotted quad: four pieces of 1..3 digits below 256, no leading zeros.
std::optional<std::uint32_t> ipv4(std::string_view text);
/// The text before the first "/" (empty pieces between slashes skipped) is a strict IPv4 address.
bool isAddress(std::string_view entry);
/// The address entries as ranges ("/32" added where there is no prefix).
std::vector<std::string> ranges(const std::vector<std::string>& entries);
/// The entries that are not addresses, in order.
std::vector<std::string> sites(const std::vector<std::string>& entries);

/// A raw resolver answer: IPv4 (4 bytes) or IPv6 (16 bytes), in network order.
struct RawAddress {
  int family = 0;  ///< AF_INET or AF_INET6; anything else is ignored
  std::vector<std::uint8_t> bytes;
};
/// The system resolver's answers for one name, in its order; empty on any failure. Blocks.
using LookupFn = std::function<std::vector<RawAddress>(const std::string& name)>;
/// getaddrinfo with the family unspecified and stream sockets.
std::vector<RawAddress> systemLookup(const std::string& name);

/// The usable addresses among one name's answers: IPv4 dotted with "/32" (0.0.0.0 and 127/8
/// skipped), IPv6 in its text form with "/128" ("::", "::1" and fe80 skipped).
std::vector<std::string> lookup(const std::string& name, const LookupFn& resolver = systemLookup);

struct ResolveOptions {
  LookupFn resolver = systemLookup;
  std::size_t workers = 4;
  /// No look-up starts once this much time has passed; look-ups already running are awaited.
  std::chrono::milliseconds timeLimit{8000};
};

/// The addresses of each site and of its "www." name, unique, in site order then answer order — the
/// same list a one-by-one walk gives. Look-ups run on a small pool of threads that is joined before
/// returning; the names that were not reached in time add nothing. Blocks: run it off the main thread.
std::vector<std::string> resolve(const std::vector<std::string>& sites, const ResolveOptions& options = {});

/// The same list through the environment's resolver: every look-up at once on the caller's executor,
/// none of them blocking a thread, each abandoned when `timeLimit` (on the environment's clock) has
/// passed; names not answered in time add nothing. Cancelling the caller ends every look-up.
boost::asio::awaitable<std::vector<std::string>> resolve(std::vector<std::string> sites, const Environment& env,
                                                         std::chrono::milliseconds timeLimit = std::chrono::milliseconds(8000));

}  // namespace SkipList
}  // namespace wren
