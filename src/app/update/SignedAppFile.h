#pragma once
// A self-contained app file carries its own signed manifest in a trailer after the program:
//
//   program ‖ manifest ‖ Ed25519 signature (64) ‖ manifest length (4, big-endian) ‖ "WRENSIG1"
//
// The manifest is text: "wren-app-manifest 1", then one "key value" line each for the app's
// identifier, its build number and the SHA-256 of the program (lower-case hex). The signature covers
// the manifest's bytes; the key is the deployment's update-signing key. Reading and checking a file
// only reads its bytes: nothing in it is run, opened as a program or unpacked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace wren {

class SignedAppFile {
 public:
  struct Manifest {
    std::string identifier;
    std::int64_t build = 0;
    /// SHA-256 of the program, lower-case hex.
    std::string programSha256;
    friend bool operator==(const Manifest&, const Manifest&) = default;
  };

  static constexpr std::string_view magic = "WRENSIG1";
  /// A longer manifest is no manifest.
  static constexpr std::size_t maxManifest = 4096;
  /// The trailer's fixed tail: signature, length, magic.
  static constexpr std::size_t tailSize = 64 + 4 + 8;

  enum class Check {
    ok,
    noManifest,     ///< no trailer, or one that does not parse
    badSignature,   ///< the manifest is not signed by the key
    programDiffers, ///< the program is not the one the manifest names
  };

  struct Verdict {
    Check check = Check::noManifest;
    /// The manifest, once it is known to be signed (`ok` and `programDiffers`).
    std::optional<Manifest> manifest;
  };

  /// Checks the trailer's signature under `publicKey` (raw, 32 bytes), then the program's digest
  /// against the signed manifest. Blocking; throws std::filesystem::filesystem_error when the file
  /// cannot be read.
  static Verdict verify(const std::filesystem::path& file, ByteView publicKey);

  /// The manifest as the trailer holds it, unchecked (for a file's identifier and build); nothing
  /// when there is none. Throws std::filesystem::filesystem_error when the file cannot be read.
  static std::optional<Manifest> readManifest(const std::filesystem::path& file);

  static std::string manifestText(const Manifest& manifest);
  /// Strict: the exact lines in their order, a build of decimal digits, a 64-digit lower-case digest.
  static std::optional<Manifest> parseManifest(std::string_view text);

  /// A signed app file of `program` (the manifest's digest is computed here), for the tools and
  /// tests that make releases.
  static Bytes seal(ByteView program, std::string identifier, std::int64_t build, ByteView seed);

  /// The signer's name in release records: the first ten hex digits (upper case) of the SHA-256 of the
  /// raw public key.
  static std::string fingerprint(ByteView publicKey);
};

}  // namespace wren
