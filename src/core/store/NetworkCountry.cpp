/*
 * Keeps one two-letter country code with the time it was stored, as a JSON record in the keychain.
 * Writing cleans the code and stamps it; reading decodes the record, cleans its code again and
 * checks its age. Bad input and JSON errors end in an empty result or a removed item rather than
 * an exception.
 */
#include "core/store/NetworkCountry.h"

#include "core/store/Keychain.h"
#include "core/text/Trim.h"
#include "core/text/Unicode.h"
#include "platform/json/KeyTable.h"

namespace wren::NetworkCountry {

namespace {

const auto recordKeys = json::table(json::required("cc", &Record::cc), json::required("at", &Record::at));

// Whole seconds and the fraction apart, so a stamp like T + 0.25 s is stored as exactly that.
double unixSeconds(std::chrono::system_clock::time_point t) {
  // Flooring keeps the fraction non-negative even before 1970: -0.25 s splits into -1 and 0.75,
  // which add up to -0.25.
  auto whole = std::chrono::floor<std::chrono::seconds>(t);
  return static_cast<double>(whole.time_since_epoch().count()) + std::chrono::duration<double>(t - whole).count();
}

}  // namespace

Record Record::read(const json::Value& v) { return recordKeys.read(v); }

void Record::write(json::Ordered& out) const { recordKeys.write(*this, out); }

std::optional<std::string> clean(const std::optional<std::string>& code) {
  if (!code) return std::nullopt;
  std::string up = unicode::upper(text::trimBlanks(*code));
  if (up.size() != 2) return std::nullopt;
  // The size test counts bytes, so a single two-byte UTF-8 letter gets this far; its bytes lie
  // outside A to Z and are refused here.
  for (char c : up) {
    if (c < 'A' || c > 'Z') return std::nullopt;
  }
  if (up == "XX" || up == "ZZ") return std::nullopt;
  return up;
}

void remember(const std::optional<std::string>& code, Keychain& keychain, std::chrono::system_clock::time_point now) {
  auto cc = clean(code);
  if (!cc) return;
  Record record{*cc, unixSeconds(now)};
  try {
    keychain.set(std::optional<std::string>(json::encode(record)), Keychain::Key::networkCountry);
  } catch (const json::Error&) {
    // A record that cannot be encoded clears the item, so an older country does not stay behind as
    // the current one.
    keychain.remove(Keychain::Key::networkCountry);
  }
}

void forget(Keychain& keychain) { keychain.remove(Keychain::Key::networkCountry); }

std::optional<std::string> load(const Keychain& keychain, std::chrono::system_clock::time_point now) {
  auto bytes = keychain.data(Keychain::Key::networkCountry);
  if (!bytes) return std::nullopt;
  Record record;
  try {
    record = json::decode<Record>(asString(*bytes));
  } catch (const json::Error&) {
    return std::nullopt;
  }
  auto cc = clean(record.cc);
  if (!cc) return std::nullopt;
  double age = unixSeconds(now) - record.at;
  // Written as a negated range so that a NaN age is refused too. An age of 604799.5 passes;
  // 604800, or a negative age after the clock was set back, does not.
  if (!(age >= 0 && age < maxAge)) return std::nullopt;
  return cc;
}

}  // namespace wren::NetworkCountry
