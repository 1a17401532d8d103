#pragma once
// A release of the directly distributed edition, and the rule that picks its acceptable download
// links. Which links and which signer are acceptable belongs to the deployment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

namespace wren {

struct Deployment;

struct DirectRelease {
  std::int64_t build = 0;  ///< compared with the running build
  std::string version;     ///< shown to the user
  std::string url;         ///< the main download link
  std::string sha256;      ///< digest of the archive, verified by the updater
  std::string teamId;      ///< the signer the release names; must equal the deployment's
  std::optional<std::vector<std::string>> mirrors;

  /// The acceptable download links in the order to try: code-hosting links first, then
  /// download-host links, each in candidate order (url, then mirrors), repeats and "/../" dropped.
  /// The link forms are the compiled deployment's.
  std::vector<std::string> sources() const;
  /// The same rule against the link forms of the given deployment.
  std::vector<std::string> sources(const Deployment& deployment) const;

  friend bool operator==(const DirectRelease&, const DirectRelease&) = default;
  static DirectRelease read(const json::Value& v);  ///< strict; throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
