#include "core/split/SkipList.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "core/text/Decimal.h"
#include "platform/json/KeyTable.h"
#include "core/text/Unicode.h"

namespace wren {
namespace {

const auto skipUpdateKeys = json::table(                  //
    json::required("entries", &SkipUpdate::entries),  //
    json::required("addresses", &SkipUpdate::addresses));

}  // namespace

SkipUpdate SkipUpdate::read(const json::Value& v) { return skipUpdateKeys.read(v); }
void SkipUpdate::write(json::Ordered& out) const { skipUpdateKeys.write(*this, out); }

}  // namespace wren

namespace wren::SkipList {
namespace {

constexpr const char* invalidMessage =
    "Enter a website like example.com, or an IP address like 203.0.113.5";
constexpr const char* tooWideMessage = "That range is too wide. Use /8 or smaller";
constexpr const char* tooManyMessage = "You can add up to 50 sites and addresses";

// Empty pieces are kept so that callers can refuse them: "1..2.3" gives 1, an empty piece, 2 and
// 3.
std::vector<std::string_view> splitKeepingEmpty(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// 1 to 3 ASCII digits, no leading zero except "0" itself.
std::optional<int> strictInt(std::string_view s) {
  // At most three digits keeps the value under 1000, so the sum below cannot overflow. Refusing a
  // leading zero avoids forms like 010, which some parsers read as octal 8.
  if (s.empty() || s.size() > 3) return std::nullopt;
  if (s.size() > 1 && s.front() == '0') return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string dotted(std::uint32_t v) {
  return text::decimal(v >> 24) + "." + text::decimal((v >> 16) & 0xFF) + "." + text::decimal((v >> 8) & 0xFF) +
         "." + text::decimal(v & 0xFF);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isDomain(std::string_view s) {
  auto labels = splitKeepingEmpty(s, '.');
  if (labels.size() < 2) return false;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    std::string_view label = labels[k];
    if (label.empty() || label.size() > 63) return false;
    for (char c : label)
      if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-') return false;
    bool last = k + 1 == labels.size();
    if (!last) {
      auto alnum = [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); };
      if (!alnum(label.front()) || !alnum(label.back())) return false;
    } else if (label.size() < 2 || !isAsciiLetter(label.front())) {
      return false;
    }
  }
  return true;
}

// Shared by clean, which refuses such an address, and lookup, which drops it without an error.
bool unusableV4(std::uint32_t v) { return v == 0 || (v >> 24) == 127; }

}  // namespace

std::string Problem::message() const { return what(); }

// Returns fixed text, so nothing is allocated and noexcept holds. The last return covers a value
// outside the enum.
const char* Problem::what() const noexcept {
  switch (kind_) {
    case Kind::invalid: return invalidMessage;
    case Kind::tooWide: return tooWideMessage;
    case Kind::tooMany: return tooManyMessage;
  }
  return invalidMessage;
}

std::optional<std::uint32_t> ipv4(std::string_view text) {
  auto pieces = splitKeepingEmpty(text, '.');
  if (pieces.size() != 4) return std::nullopt;
  std::uint32_t v = 0;
  for (auto piece : pieces) {
    auto n = strictInt(piece);
    if (!n || *n > 255) return std::nullopt;
    v = (v << 8) | static_cast<std::uint32_t>(*n);
  }
  return v;
}

std::optional<std::string> clean(std::string_view entry) {
  std::string t = unicode::lower(unicode::trim(entry));
  if (t.empty()) return std::nullopt;
  if (auto scheme = t.find("://"); scheme != std::string::npos) t.erase(0, scheme + 3);
  if (auto cut = t.find_first_of("/?#"); cut != std::string::npos) {
    // A slash after an address is the start of a range, not of a path.
    if (!ipv4(std::string_view(t).substr(0, cut))) t.erase(cut);
  }
  if (t.ends_with('.')) t.pop_back();
  if (t.starts_with("www.")) t.erase(0, 4);
  // Only a single colon can introduce a port. Text with several, such as an IPv6 address, stays
  // whole and is refused at the end.
  if (std::count(t.begin(), t.end(), ':') == 1) {
    std::size_t colon = t.find(':');
    std::string_view after = std::string_view(t).substr(colon + 1);
    if (!after.empty() && text::parseDecimal(after)) t.erase(colon);
  }
  if (t.find('/') != std::string::npos) {
    auto pieces = splitKeepingEmpty(t, '/');
    if (pieces.size() != 2) throw Problem(Problem::Kind::invalid);
    auto address = ipv4(pieces[0]);
    auto prefix = strictInt(pieces[1]);
    if (!address || !prefix || *prefix > 32) throw Problem(Problem::Kind::invalid);
    // Tested after the general check, so /33 is reported as invalid while /7 gets the message
    // about width.
    if (*prefix < 8) throw Problem(Problem::Kind::tooWide);
    int shift = 32 - *prefix;
    // A shift by 32 is undefined for a 32-bit value; a /32 keeps every bit anyway.
    std::uint32_t network = shift == 0 ? *address : (*address >> shift) << shift;
    return dotted(network) + "/" + text::decimal(*prefix);
  }
  if (auto address = ipv4(t)) {
    if (unusableV4(*address)) throw Problem(Problem::Kind::invalid);
    return dotted(*address);
  }
  // DNS allows 253 characters for a whole name in text form; isDomain checks the 63 allowed for
  // each label.
  if (t.size() <= 253 && isDomain(t)) return t;
  throw Problem(Problem::Kind::invalid);
}

std::vector<std::string> normalize(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& entry : entries) {
    auto cleaned = clean(entry);
    if (!cleaned) continue;
    if (seen.insert(*cleaned).second) out.push_back(std::move(*cleaned));
  }
  // Counted after repeats are gone, so 60 typed entries with 10 repeats still pass.
  if (out.size() > maxEntries) throw Problem(Problem::Kind::tooMany);
  return out;
}

bool isAddress(std::string_view entry) {
  for (auto piece : splitKeepingEmpty(entry, '/')) {
    if (piece.empty()) continue;
    return ipv4(piece).has_value();
  }
  return false;
}

std::vector<std::string> ranges(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (!isAddress(e)) continue;
    out.push_back(e.find('/') == std::string::npos ? e + "/32" : e);
  }
  return out;
}

std::vector<std::string> sites(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (!isAddress(e)) out.push_back(e);
  return out;
}

std::vector<RawAddress> systemLookup(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type stops getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::vector<RawAddress> out;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return out;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
      // These bytes are already in network order, as RawAddress requires. They are copied out
      // because freeaddrinfo releases the memory they lie in.
      const auto* b = reinterpret_cast<const std::uint8_t*>(&sin->sin_addr);
      out.push_back({AF_INET, {b, b + 4}});
    } else if (ai->ai_family == AF_INET6 && ai->ai_addr) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&sin6->sin6_addr);
      out.push_back({AF_INET6, {b, b + 16}});
    }
  }
  freeaddrinfo(list);
  return out;
}

std::vector<std::string> lookup(const std::string& name, const LookupFn& resolver) {
  std::vector<std::string> out;
  for (const auto& a : resolver(name)) {
    if (a.family == AF_INET && a.bytes.size() == 4) {
      // Each byte is widened before its shift, since a plain byte becomes an int and a shift by 24
      // could reach its sign bit.
      std::uint32_t v = (std::uint32_t{a.bytes[0]} << 24) | (std::uint32_t{a.bytes[1]} << 16) |
                        (std::uint32_t{a.bytes[2]} << 8) | a.bytes[3];
      if (unusableV4(v)) continue;
      out.push_back(dotted(v) + "/32");
    } else if (a.family == AF_INET6 && a.bytes.size() == 16) {
      char buf[INET6_ADDRSTRLEN] = {};
      if (!inet_ntop(AF_INET6, a.bytes.data(), buf, sizeof buf)) continue;
      std::string textForm = buf;
      // Comparing text works because inet_ntop writes the short lowercase form, so loopback is
      // "::1" and not a row of zeros.
      if (textForm == "::" || textForm == "::1" || textForm.starts_with("fe80")) continue;
      out.push_back(textForm + "/128");
    }
  }
  return out;
}

std::vector<std::string> resolve(const std::vector<std::string>& siteList, const ResolveOptions& options) {
  std::vector<std::string> names;
  names.reserve(siteList.size() * 2);
  for (const auto& site : siteList) {
    names.push_back(site);
    names.push_back("www." + site);
  }
  // Sized in full before a thread starts, because resizing later would move slots that workers are
  // writing. Slot k holds the answers for names[k].
  std::vector<std::vector<std::string>> answers(names.size());
  const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The time is tested before a name is taken, so a look-up begun just inside the limit runs to
    // its end and resolve can return later than timeLimit.
    while (std::chrono::steady_clock::now() < deadline) {
      std::size_t k = next.fetch_add(1);
      if (k >= names.size()) return;
      // Each slot is written by exactly one worker; the join below publishes them.
      try {
        answers[k] = lookup(names[k], options.resolver);
      } catch (...) {
        // A failing look-up adds nothing, as a resolver error does.
      }
    }
  };
  {
    // At least one thread and no more than there are names: with 4 workers, one site gives 2
    // threads. The inner max keeps the upper bound from falling below the lower one when the list
    // is empty.
    std::size_t count = std::clamp<std::size_t>(options.workers, 1, std::max<std::size_t>(names.size(), 1));
    std::vector<std::jthread> pool;
    pool.reserve(count);
    for (std::size_t k = 0; k < count; ++k) pool.emplace_back(work);
  }  // the jthreads join here
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (auto& list : answers)
    for (auto& address : list)
      if (seen.insert(address).second) out.push_back(std::move(address));
  return out;
}

}  // namespace wren::SkipList
