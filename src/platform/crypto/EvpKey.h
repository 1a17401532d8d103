#pragma once
// Ownership of an OpenSSL key without pulling OpenSSL's headers into ours.

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace wren::detail {

struct EvpKeyFree {
  void operator()(EVP_PKEY* key) const;
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

}  // namespace wren::detail
