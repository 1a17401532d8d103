#pragma once
// A three-level test PKI (root → intermediate → leaf), every key of one kind, made once per kind
// and leaf name per test run and kept in the build tree (test-ca/<day>) for servers that read files.
// Whatever is not there yet is made on first use; wren_test_pki makes the slow RSA chains ahead.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wren::test {

enum class KeyKind { rsa2048, rsa3072, rsa4096, p256, p384 };
const char* keyKindName(KeyKind kind);
std::optional<KeyKind> keyKindNamed(std::string_view name);

struct TestChain {
  std::string rootPem;
  std::string intermediatePem;
  std::string leafPem;
  std::string leafKeyPem;
  /// Files: chain.pem (leaf then intermediate, what a server sends), key.pem, root.pem.
  std::filesystem::path dir;
  std::string chainPem() const { return leafPem + intermediatePem; }
};

/// The chain for `leafName` (also valid for "*." + leafName and 127.0.0.1), valid from an hour ago
/// for 30 days. Thread-safe; RSA 4096 key generation is slow under sanitizers, hence the cache.
const TestChain& testChain(KeyKind kind, const std::string& leafName = "api.wren.test");

/// A leaf for `leafName` signed by the same intermediate as testChain(kind) but already expired.
const TestChain& expiredLeafChain(KeyKind kind, const std::string& leafName = "api.wren.test");

}  // namespace wren::test
