#pragma once
// TLS client settings on OpenSSL: trusted roots, a client certificate and the checking switch.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"

struct x509_st;
struct x509_store_st;
struct evp_pkey_st;
struct ssl_ctx_st;

namespace corvane::netcfg {

// An immutable set of trusted certificates.
class CertPool {
 public:
  CertPool();
  ~CertPool();
  CertPool(const CertPool&) = delete;
  CertPool& operator=(const CertPool&) = delete;

  // Adds a certificate (taking a reference of its own). Only while the pool is being built.
  void Add(x509_st* cert);
  size_t Size() const { return certs_.size(); }
  // A store holding every certificate; shared, so callers up-reference it to keep it.
  x509_store_st* Store() const { return store_; }

 private:
  x509_store_st* store_;
  std::vector<x509_st*> certs_;
};

// A certificate chain (end-entity first) with its private key.
class TLSCertificate {
 public:
  TLSCertificate(std::vector<x509_st*> chain, evp_pkey_st* key);  // takes ownership
  ~TLSCertificate();
  TLSCertificate(const TLSCertificate&) = delete;
  TLSCertificate& operator=(const TLSCertificate&) = delete;

  const std::vector<x509_st*>& Chain() const { return chain_; }
  evp_pkey_st* Key() const { return key_; }
  x509_st* Leaf() const { return chain_.empty() ? nullptr : chain_.front(); }

 private:
  std::vector<x509_st*> chain_;
  evp_pkey_st* key_;
};

struct TLSConfig {
  bool InsecureSkipVerify = false;
  std::shared_ptr<const CertPool> RootCAs{};            // null: the system roots
  std::shared_ptr<const TLSCertificate> Certificate{};  // null: none offered

  // Puts roots, verification mode and client certificate into an OpenSSL context.
  base::Status Apply(ssl_ctx_st* ctx) const;
};

}  // namespace corvane::netcfg
