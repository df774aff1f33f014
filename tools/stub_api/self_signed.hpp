#pragma once
// A self-signed certificate for 127.0.0.1, made in memory, for the HTTPS mode of the stand-in.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace zbl::stub {

struct SelfSigned {
    std::unique_ptr<X509, void (*)(X509*)> cert{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
};

// Throws std::runtime_error when OpenSSL fails.
SelfSigned make_self_signed_certificate();

}  // namespace zbl::stub
