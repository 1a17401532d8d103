#pragma once
// The one error type of the crypto layer: a refused key, a malformed input of the wrong size, or a
// failure inside OpenSSL. Callers that must pass "the platform's error" on unchanged catch this type.

#include <stdexcept>
#include <string>

namespace wren {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace wren
