/*
 * Decides whether a certificate chain carries one of the public keys pinned for a domain.
 * `applies` says whether the pins count for a host at a given time, and `matches` compares the
 * chain. `matches` looks at neither host nor expiry, so callers must ask `applies` as well.
 */
#include "core/roads/PinSet.h"

#include "platform/text/Ascii.h"

#include "platform/deploy/Deployment.h"
#include "platform/bytes/Bytes.h"

#include <algorithm>
#include <ctime>

namespace wren {
namespace {

bool keyAccepted(const tls::Certificate::PublicKey& key) {
  using T = tls::Certificate::KeyType;
  switch (key.type) {
    case T::rsa: return key.bits == 2048 || key.bits == 4096;
    case T::ecP256: return key.bits == 256;
    case T::ecP384: return key.bits == 384;
    case T::other: return false;
  }
  return false;
}

// "yyyy-mm-ddThh:mm:ssZ"; the text is a constant of the build, so a misreading is a build fault.
std::chrono::system_clock::time_point instant(std::string_view text) {
  std::tm tm{};
  auto num = [&](std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  // `tm` counts years from 1900 and months from 0, so "2031-05" becomes 131 and 4.
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  tm.tm_hour = num(11, 2);
  tm.tm_min = num(14, 2);
  tm.tm_sec = num(17, 2);
  // `timegm` reads the fields as UTC, as the trailing "Z" demands; `mktime` would apply the
  // machine's time zone.
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

}  // namespace

bool PinSet::applies(std::string_view candidate, std::chrono::system_clock::time_point at) const {
  if (!(at < expires)) return false;
  std::string h = ascii::lower(candidate);
  // The added dot keeps the match on a label boundary: for "example.org", "api.example.org" is
  // covered and "myexample.org" is not.
  return h == host || h.ends_with("." + host);
}

std::optional<std::string> PinSet::pinOf(const tls::Certificate& certificate) {
  auto key = certificate.publicKey();
  if (!key || !keyAccepted(*key)) return std::nullopt;
  // The hash covers the key information alone, so a renewed certificate with the same key still
  // matches.
  auto digest = digest::sha256(key->spkiDer);
  return base64::encode(digest);
}

bool PinSet::matches(const std::vector<tls::Certificate>& chain) const {
  return std::any_of(chain.begin(), chain.end(), [&](const tls::Certificate& c) {
    auto pin = pinOf(c);
    return pin && pins.contains(*pin);
  });
}

const PinSet& PinSet::wrenApi() {
  static const PinSet set = [] {
    const auto& d = Deployment::compiled();
    PinSet s;
    s.host = ascii::lower(d.serviceDomain);
    for (const auto& pin : d.apiPins) s.pins.emplace(pin);
    s.expires = instant(d.apiPinsExpire);
    return s;
  }();
  return set;
}

}  // namespace wren
