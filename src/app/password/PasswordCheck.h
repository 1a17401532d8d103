#pragma once
// The leaked-password check: the SHA-1 of the password is made here, only its first five hexadecimal
// digits go to the range service, and the rest is looked up in the reply locally. Holds the screen's
// state (the password, whether a check runs, the last outcome); the password is never stored, logged
// or sent. Main executor only.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wren::tls {
class TrustStore;
}

namespace wren {

class PasswordCheck {
 public:
  enum class Outcome { found, clean, failed };
  struct Result {
    Outcome outcome = Outcome::failed;
    std::int64_t count = 0;  ///< above 0 for `found`, else 0
    friend bool operator==(const Result&, const Result&) = default;
  };
  /// What one range query brought back: no status when nothing came (no network, a transport error,
  /// the time-out).
  struct Reply {
    std::optional<int> status;
    std::string body;
  };
  /// Sends the range query for a URL (GET, "Add-Padding: true", nothing cached, 10 s at most).
  using Fetch = std::function<boost::asio::awaitable<Reply>(std::string url)>;

  /// The query over a fresh ephemeral URL session per call, given up after `timeout`. `resolve` and
  /// `trust` as for the URL session (empty: the deployment's).
  static Fetch sessionFetch(std::map<std::string, std::string> resolve = {},
                            std::shared_ptr<const tls::TrustStore> trust = {},
                            std::chrono::duration<double> timeout = std::chrono::seconds(10));

  /// `baseUrl`: the range endpoint, "https://…/range/" (the deployment's by default).
  explicit PasswordCheck(Fetch fetch, std::string baseUrl = {});

  const std::string& password() const { return password_; }
  bool working() const { return working_; }
  const std::optional<Result>& result() const { return result_; }
  /// Any change of the text clears the outcome at once.
  void setPassword(std::string password);
  /// A check may start: some text, and none running.
  bool canCheck() const { return !password_.empty() && !working_; }
  /// Told after every change of the state above.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  /// Runs one check to its end; does nothing while the field is empty or a check runs. The caller
  /// keeps this object alive until the check returns. An outcome that arrives after the text changed
  /// belongs to a password no longer shown and is dropped, a failure as well as an answer.
  boost::asio::awaitable<void> check();
  /// The two halves of `check` for a caller that starts the task later: `begin` sets the running flag
  /// at once (so a second start before the first task has run is refused) and gives the text taken;
  /// `run` then checks it. Nothing when no check may start.
  std::optional<std::string> begin();
  boost::asio::awaitable<void> run(std::string taken);

  /// The query's URL for a hash: `baseUrl` (HTTPS, ending in "/range/") and the hash's first five
  /// digits, upper-cased; nothing when the base is not such an address or the hash is too short.
  static std::optional<std::string> rangeUrl(std::string_view baseUrl, std::string_view hash);
  /// The outcome of a reply for a hash: an answer only for status 200, a UTF-8 body and at least one
  /// line of the range form; anything else is a failure.
  static Result outcome(const Reply& reply, std::string_view hash);

 private:
  void finish(const std::string& taken, Result result);
  void notify() const {
    if (onChange_) onChange_();
  }

  Fetch fetch_;
  std::string baseUrl_;
  std::string password_;
  bool working_ = false;
  std::optional<Result> result_;
  std::function<void()> onChange_;
};

}  // namespace wren
