#pragma once
// Conversions between OpenSSL's certificate objects and `Certificate` (DER), written once for the
// trust store, the trust check and the TLS client.

#include "platform/tls/Certificate.h"

#include <openssl/x509.h>

namespace wren::tls {

/// The DER of `x`; an empty certificate when OpenSSL cannot encode it.
Certificate fromX509(X509* x);
/// A new OpenSSL object for `c` (the caller frees it); null when the DER does not read.
X509* toX509(const Certificate& c);

}  // namespace wren::tls
