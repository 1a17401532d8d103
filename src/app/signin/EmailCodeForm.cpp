#include "app/signin/EmailCodeForm.h"

#include <string>

#include "core/text/TextLookup.h"
#include "core/text/Trim.h"
#include "core/text/Unicode.h"

namespace wren {

namespace {

// The value of a decimal digit of any script. Decimal digits are assigned only in runs of ten,
// 0 to 9 in order, and runs that touch follow each other whole (the mathematical digits), so the
// value is the number of digits right before it, modulo ten.
int digitValue(char32_t c) {
  int before = 0;
  while (c > 0 && unicode::isDecimalDigit(c - 1) && before < 100) {
    --c;
    ++before;
  }
  return before % 10;
}

}  // namespace

std::string EmailCodeForm::normalise(std::string_view address) {
  return unicode::lower(text::trimBlanks(address));
}

std::string EmailCodeForm::codeDigits(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < codeLength) {
    char32_t c = unicode::next(text, pos);
    if (unicode::isDecimalDigit(c)) out.push_back(static_cast<char>('0' + digitValue(c)));
  }
  return out;
}

std::string EmailCodeForm::limitAddress(std::string_view text) {
  std::basic_string<std::size_t> bounds;
  unicode::graphemeBounds(text, bounds);
  // bounds holds one start per cluster, then the length.
  if (bounds.size() < maxAddress + 2) return std::string(text);
  return std::string(text.substr(0, bounds[maxAddress]));
}

void EmailCodeForm::setEmail(std::string_view text) { email_ = limitAddress(text); }
void EmailCodeForm::setCode(std::string_view text) { code_ = codeDigits(text); }

void EmailCodeForm::stage(std::optional<std::string> sentTo, std::optional<std::string> error) {
  sentTo_ = std::move(sentTo);
  error_ = std::move(error);
}

std::string EmailCodeForm::title() const { return L(codeStep() ? "Check your email" : "Enter your email"); }

std::optional<std::string> EmailCodeForm::sentLine() const {
  if (!sentTo_) return std::nullopt;
  // One localisable text with the address as its argument.
  std::string line = L("We sent a six-digit code to {0}.");
  auto at = line.find("{0}");
  if (at == std::string::npos) return line;
  return line.replace(at, 3, *sentTo_);
}

std::string EmailCodeForm::buttonTitle(bool busy) const {
  if (codeStep()) return L(busy ? "Checking\u2026" : "Continue");
  return L(busy ? "Sending\u2026" : "Send code");
}

bool EmailCodeForm::canSubmit(bool busy) const {
  if (busy) return false;
  if (codeStep()) return unicode::graphemeCount(code_) == codeLength;
  return email_.find('@') != std::string::npos;
}

boost::asio::awaitable<EmailCodeForm::After> EmailCodeForm::submit(EmailSignInHost& host) {
  error_.reset();
  std::string address = normalise(email_);
  if (!sentTo_) {
    auto asking = host.startEmail(address);
    EmailStart started = co_await std::move(asking);
    switch (started.outcome) {
      case EmailStart::Outcome::sent:
        sentTo_ = address;
        code_.clear();
        focus_ = Field::code;
        break;
      case EmailStart::Outcome::failed:
        error_ = started.text;
        break;
      case EmailStart::Outcome::gated:
        // The notice page says what happened; no code was sent, so the address step stays.
        break;
    }
    co_return After::stay;
  }
  auto checking = host.verifyEmail(address, code_);
  auto failed = co_await std::move(checking);
  if (failed) {
    error_ = std::move(failed);
    co_return After::stay;
  }
  co_return host.isSignedIn() ? After::close : After::stay;
}

}  // namespace wren
