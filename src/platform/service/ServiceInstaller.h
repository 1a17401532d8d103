#pragma once
// Installing and enabling the VPN service (the privileged part that holds tunnels) and listing the
// builds of it the system has. Requests are submitted and answered later through a delegate, as the
// system's service manager answers: the system may have to ask the user's authorisation first
// (polkit), and may ask whether an enabled build is to be replaced by this app's.
//
// Executor: requests are submitted on the caller's executor; every delegate call arrives on that
// executor later, never inline from `submit...`. A request names its delegate by reference: the
// delegate must outlive the request or be detached with `forget`.

#include <cstdint>
#include <string>
#include <vector>

namespace wren {

/// One build of the service the system has.
struct InstalledService {
  bool enabled = false;           ///< installed, enabled and answering with its version
  bool awaitingApproval = false;  ///< the install or enable waits on the user's authorisation
  bool uninstalling = false;      ///< being removed
  std::string version;            ///< the build it reports
  std::string shortVersion;       ///< the marketing version it reports
  friend bool operator==(const InstalledService&, const InstalledService&) = default;
};

class ServiceInstaller {
 public:
  using RequestId = std::uint64_t;

  /// The installer's error codes (a failed request carries one).
  struct Code {
    static constexpr long unknown = 1;
    static constexpr long missingEntitlement = 2;
    static constexpr long unsupportedParentLocation = 3;  ///< the app runs from a place it may not install from
    static constexpr long extensionNotFound = 4;          ///< the app carries no service to install
    static constexpr long requestCanceled = 11;           ///< the user dismissed the authorisation
    static constexpr long requestSuperseded = 12;         ///< a newer request took this one's place
    static constexpr long authorizationRequired = 13;     ///< the system refused without asking
  };

  enum class Result { completed, willCompleteAfterReboot, other };
  enum class ReplacementAction { cancel, replace };

  class Delegate {
   public:
    virtual ~Delegate() = default;
    /// An enabled build is there: is this request's build to replace it? Answered at once.
    virtual ReplacementAction replacing(RequestId id, const InstalledService& existing,
                                        const InstalledService& replacement) = 0;
    virtual void needsUserApproval(RequestId id) = 0;
    virtual void foundProperties(RequestId id, std::vector<InstalledService> builds) = 0;
    virtual void finished(RequestId id, Result result, int rawResult) = 0;
    virtual void failed(RequestId id, long code, std::string description) = 0;
  };

  virtual ~ServiceInstaller() = default;
  /// Asks the system to install and enable this app's build of the service.
  virtual RequestId submitActivation(Delegate& delegate) = 0;
  /// Asks for the builds the system has; answered by `foundProperties` and then `finished`.
  virtual RequestId submitProperties(Delegate& delegate) = 0;
  /// No further delegate call for any request of `delegate`.
  virtual void forget(Delegate& delegate) = 0;
};

}  // namespace wren
