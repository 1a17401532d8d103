#pragma once
// One URL fetched into a fresh temporary file, with a limit on silence and a limit on the whole
// transfer, progress reports and a small set of failures. The direct edition's updater fetches
// release archives with it.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wren::tls {
class TrustStore;
}

namespace wren::Download {

struct Progress {
  std::int64_t received = 0;
  /// The announced total; absent when the server announced none.
  std::optional<std::int64_t> expected;
  /// received / expected, at most 1.0; absent without a positive total.
  std::optional<double> fraction() const;
  friend bool operator==(const Progress&, const Progress&) = default;
};

class Failure : public std::exception {
 public:
  enum class Kind {
    status,     ///< the server answered with `status()`, not 200
    other,      ///< anything else; `text()` describes it
    stalled,    ///< the idle or the overall limit passed
    cancelled,  ///< the caller cancelled
    tooLarge,   ///< the body passed `Options::maxBytes`
  };
  static Failure status(int code);
  static Failure other(std::string text);
  explicit Failure(Kind kind);

  Kind kind() const { return kind_; }
  int code() const { return code_; }
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return what_.c_str(); }
  friend bool operator==(const Failure& a, const Failure& b) {
    return a.kind_ == b.kind_ && a.code_ == b.code_ && a.text_ == b.text_;
  }

 private:
  Failure(Kind kind, int code, std::string text);
  Kind kind_;
  int code_ = 0;
  std::string text_;
  std::string what_;
};

struct Options {
  /// Where the file goes; nothing means the system's temporary directory.
  std::optional<std::filesystem::path> directory;
  /// Anchors beside the system's; nothing means the deployment's.
  std::shared_ptr<const tls::TrustStore> trust;
  /// Host name → address used in place of a lookup.
  std::map<std::string, std::string> resolve;
  /// The most body bytes the file may take; nothing means no limit but the time limits. An
  /// announced length above it fails at the first bytes, a body that grows past it as it does.
  std::optional<std::uint64_t> maxBytes;
};

/// Fetches `url` into a new file "wren-download-<UUID>" (mode 0600) and returns its path; the caller
/// owns the file. Redirects are followed. `idle` bounds every wait for the next byte, `overall` the
/// whole transfer; both end as `stalled`; `options.maxBytes` bounds the size (`tooLarge`).
/// `progress` is called on the caller's executor after every write. Throws `Failure`; a failed or
/// cancelled download leaves no file, also when the cancellation came before the transfer started.
boost::asio::awaitable<std::filesystem::path> file(std::string url, std::chrono::duration<double> idle,
                                                   std::chrono::duration<double> overall,
                                                   std::function<void(const Progress&)> progress = {},
                                                   Options options = {});

}  // namespace wren::Download
