/*
 * Holds certificates and keys under OpenSSL's reference counts and puts them into an SSL context.
 * A pool is filled first and then shared read-only; Apply may run for many contexts on the same
 * settings.
 */
#include "core/netcfg/tls.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/netcfg/internal.h"

namespace corvane::netcfg {

CertPool::CertPool() : store_(X509_STORE_new()) {}

CertPool::~CertPool() {
  for (X509* c : certs_) X509_free(c);
  X509_STORE_free(store_);
}

void CertPool::Add(x509_st* cert) {
  // This reference belongs to certs_ and is released in the destructor; the store takes its own.
  X509_up_ref(cert);
  certs_.push_back(cert);
  X509_STORE_add_cert(store_, cert);  // a duplicate is refused harmlessly
}

TLSCertificate::TLSCertificate(std::vector<x509_st*> chain, evp_pkey_st* key)
    : chain_(std::move(chain)), key_(key) {}

TLSCertificate::~TLSCertificate() {
  for (X509* c : chain_) X509_free(c);
  EVP_PKEY_free(key_);
}

base::Status TLSConfig::Apply(ssl_ctx_st* ctx) const {
  SSL_CTX_set_verify(ctx, InsecureSkipVerify ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
  if (RootCAs) {
    // The set1 form adds a reference, so the context may outlive the pool.
    SSL_CTX_set1_cert_store(ctx, RootCAs->Store());
  } else {
    SSL_CTX_set_default_verify_paths(ctx);
  }
  if (Certificate && Certificate->Leaf()) {
    if (SSL_CTX_use_certificate(ctx, Certificate->Leaf()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, Certificate->Key()) != 1) {
      return base::Fail(internal::SSLError("client certificate"), base::ErrorKind::TLS);
    }
    const auto& chain = Certificate->Chain();
    // Starts at 1 because the leaf is already set above.
    for (size_t i = 1; i < chain.size(); i++) SSL_CTX_add1_chain_cert(ctx, chain[i]);
  }
  return base::Ok();
}

}  // namespace corvane::netcfg
