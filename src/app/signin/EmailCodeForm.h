#pragma once
// The e-mail code sign-in's form: an address step that asks the service to mail a six-digit code,
// then a code step that completes the sign-in. The form keeps only what the user typed and where the
// code went; the requests, the busy flag and the session belong to the app model.

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

/// How asking for a code ended.
struct EmailStart {
  enum class Outcome {
    sent,    ///< the code is on its way
    failed,  ///< `text` says why
    gated,   ///< the service's answer became a notice page of the app (maintenance, region, ...)
  };
  Outcome outcome = Outcome::sent;
  std::string text;
};

/// What the form needs of the app model. Main executor.
class EmailSignInHost {
 public:
  virtual ~EmailSignInHost() = default;
  virtual bool busy() const = 0;
  virtual bool isSignedIn() const = 0;
  /// Asks the service to mail a code to `address` (already normalised).
  virtual boost::asio::awaitable<EmailStart> startEmail(std::string address) = 0;
  /// Signs in with the address and the code; an error text, or nothing on success and when the
  /// failure became a notice page.
  virtual boost::asio::awaitable<std::optional<std::string>> verifyEmail(std::string address, std::string code) = 0;
};

class EmailCodeForm {
 public:
  /// Limits, counted in user-perceived characters (grapheme clusters).
  static constexpr std::size_t maxAddress = 254;
  static constexpr std::size_t codeLength = 6;

  enum class Field { none, email, code };
  enum class After { stay, close };

  /// Sets the address field; 255 characters or more are cut to the first 254.
  void setEmail(std::string_view text);
  /// Sets the code field to its decimal digits (any script, folded to ASCII), at most six.
  void setCode(std::string_view text);

  const std::string& email() const { return email_; }
  const std::string& code() const { return code_; }
  /// The normalised address a code was sent to; set in the code step.
  const std::optional<std::string>& sentTo() const { return sentTo_; }
  const std::optional<std::string>& error() const { return error_; }
  Field focus() const { return focus_; }
  void setFocus(Field f) { focus_ = f; }
  bool codeStep() const { return sentTo_.has_value(); }

  /// "Enter your email" or "Check your email".
  std::string title() const;
  /// The line under the title in the code step; nothing in the address step.
  std::optional<std::string> sentLine() const;
  /// The main button's title for the step and the model's busy flag.
  std::string buttonTitle(bool busy) const;
  /// Whether the main button takes clicks.
  bool canSubmit(bool busy) const;
  /// The field a shown form focuses first when none has focus yet.
  Field initialFocus() const { return codeStep() ? Field::code : Field::email; }

  /// Puts the form into a step with a message, as the snapshot tool and the gallery show it.
  void stage(std::optional<std::string> sentTo, std::optional<std::string> error);

  /// The main button's action. `close` after a sign-in that left the model signed in.
  boost::asio::awaitable<After> submit(EmailSignInHost& host);

  /// Blanks (spaces and tabs, not line breaks) off both ends, then lower-cased.
  static std::string normalise(std::string_view address);
  /// The first six decimal digits of `text`, each folded to its ASCII digit.
  static std::string codeDigits(std::string_view text);
  /// `text` cut to its first 254 grapheme clusters when it holds 255 or more.
  static std::string limitAddress(std::string_view text);

 private:
  std::string email_;
  std::string code_;
  std::optional<std::string> sentTo_;
  std::optional<std::string> error_;
  Field focus_ = Field::none;
};

}  // namespace wren
