#pragma once
// The one error of the URL-session stand-in. Its codes are the URL-loading categories the road walk
// branches on; the system error underneath, when there is one, travels along as a std::error_code.

#include <stdexcept>
#include <string>
#include <system_error>

namespace wren::http {

class UrlError : public std::runtime_error {
 public:
  enum class Code {
    timedOut,
    cannotFindHost,
    cannotConnectToHost,
    networkConnectionLost,
    notConnectedToInternet,
    secureConnectionFailed,
    serverCertificateUntrusted,      ///< a valid chain, but not for this host
    serverCertificateHasBadDate,     ///< expired
    serverCertificateNotYetValid,
    serverCertificateHasUnknownRoot,
    cancelled,                       ///< by the caller, or by the session delegate (a trust refusal)
    badServerResponse,
    badURL,
    unsupportedURL,                  ///< not https
    httpTooManyRedirects,
    insecureRedirect,                ///< a redirect from https to http
    dataLengthExceedsMaximum,
    cannotCreateFile,
    cannotWriteToFile,
  };

  UrlError(Code code, std::string text, std::error_code system = {})
      : std::runtime_error(std::move(text)), code_(code), system_(system) {}
  Code code() const { return code_; }
  const std::error_code& systemError() const { return system_; }
  /// One of the certificate kinds of TLS failure.
  bool isCertificateFailure() const {
    return code_ == Code::serverCertificateUntrusted || code_ == Code::serverCertificateHasBadDate ||
           code_ == Code::serverCertificateNotYetValid || code_ == Code::serverCertificateHasUnknownRoot;
  }

 private:
  Code code_;
  std::error_code system_;
};

}  // namespace wren::http
