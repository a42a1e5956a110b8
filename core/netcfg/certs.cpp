// Trusted roots (with the process-wide pool cache) and client certificates.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/base/fsutil.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

std::mutex cacheMu;
std::map<std::string, std::shared_ptr<const CertPool>> poolCache;

// Every PEM certificate in the text, in order.
std::vector<X509*> pemCerts(std::string_view text) {
  std::vector<X509*> out;
  BIO* b = BIO_new_mem_buf(text.data(), int(text.size()));
  while (X509* c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr)) out.push_back(c);
  BIO_free(b);
  ERR_clear_error();
  return out;
}

void freeAll(std::vector<X509*>& certs) {
  for (X509* c : certs) X509_free(c);
  certs.clear();
}

// The system roots, read once (the caller holds cacheMu).
const std::vector<X509*>& systemRoots() {
  static std::vector<X509*> roots = [] {
    const char* env = std::getenv(X509_get_default_cert_file_env());
    std::string file = env && *env ? env : X509_get_default_cert_file();
    auto text = base::ReadFile(file);
    return text ? pemCerts(*text) : std::vector<X509*>{};
  }();
  return roots;
}

std::string cacheKey(const std::vector<std::string>& paths) {
  std::string key;
  for (size_t i = 0; i < paths.size(); i++) {
    if (i) key += '\0';
    key += paths[i];
  }
  for (const auto& p : paths) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) {
      key += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
  }
  return key;
}

// A password callback that never prompts on the terminal.
int givePass(char* buf, int size, int, void* u) {
  const auto* pass = static_cast<const std::string*>(u);
  if (!pass || int(pass->size()) > size) return -1;
  memcpy(buf, pass->data(), pass->size());
  return int(pass->size());
}

// The first PEM block of the text, or empty.
std::string_view firstBlock(std::string_view text) {
  auto begin = text.find("-----BEGIN ");
  if (begin == std::string_view::npos) return {};
  auto end = text.find("-----END ", begin);
  if (end == std::string_view::npos) return text.substr(begin);
  auto close = text.find("-----", end + 9);
  return text.substr(begin, close == std::string_view::npos ? std::string_view::npos : close + 5 - begin);
}

base::Result<std::shared_ptr<const TLSCertificate>> loadPFX(const ClientCert& cc) {
  auto data = base::ReadFile(cc.PFXFile);
  if (!data) return base::Fail(data.error());
  internal::LoadProviders();
  BIO* b = BIO_new_mem_buf(data->data(), int(data->size()));
  PKCS12* p12 = d2i_PKCS12_bio(b, nullptr);
  BIO_free(b);
  auto failure = [&](std::string_view why) {
    return base::Fail(internal::RawErrorf("PFX %s: %w", cc.PFXFile, base::Error(internal::SSLError(why))));
  };
  if (!p12) return failure("not a PKCS#12 file");
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  int ok = PKCS12_parse(p12, cc.Passphrase.c_str(), &key, &cert, &ca);
  PKCS12_free(p12);
  if (ok != 1 || !key || !cert) {
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    return failure("decoding failed");
  }
  std::vector<X509*> chain = {cert};
  for (int i = 0; i < sk_X509_num(ca); i++) {
    X509* c = sk_X509_value(ca, i);
    X509_up_ref(c);
    chain.push_back(c);
  }
  sk_X509_pop_free(ca, X509_free);
  return std::make_shared<const TLSCertificate>(std::move(chain), key);
}

base::Result<std::shared_ptr<const TLSCertificate>> loadPEM(const ClientCert& cc) {
  auto certText = base::ReadFile(cc.CertFile);
  if (!certText) return base::Fail(i18n::Errorf("сертификат: %w", certText.error()));
  auto keyText = base::ReadFile(cc.KeyFile);
  if (!keyText) return base::Fail(i18n::Errorf("ключ: %w", keyText.error()));
  std::string keyPEM = *keyText;
  std::string pass;  // empty unless a legacy-encrypted block is decrypted with it
  EVP_PKEY* key = nullptr;
  std::string_view block = firstBlock(keyPEM);
  if (!cc.Passphrase.empty() && block.find("DEK-Info") != std::string_view::npos) {
    pass = cc.Passphrase;
    BIO* b = BIO_new_mem_buf(block.data(), int(block.size()));
    key = PEM_read_bio_PrivateKey(b, nullptr, givePass, &pass);
    BIO_free(b);
    if (!key) {
      return base::Fail(i18n::Errorf("ключ: неверный пароль: %w", base::Error(internal::SSLError("bad decrypt"))));
    }
  }
  auto pairError = [](std::string_view why) {
    return base::Fail(i18n::Errorf("пара сертификат/ключ: %w", base::Error(internal::SSLError(why))));
  };
  std::vector<X509*> chain = pemCerts(*certText);
  if (chain.empty()) {
    EVP_PKEY_free(key);
    return pairError("no certificate in the certificate file");
  }
  if (!key) {
    std::string none;
    BIO* b = BIO_new_mem_buf(keyPEM.data(), int(keyPEM.size()));
    key = PEM_read_bio_PrivateKey(b, nullptr, givePass, &none);
    BIO_free(b);
    if (!key) {
      freeAll(chain);
      return pairError("no private key in the key file");
    }
  }
  if (X509_check_private_key(chain.front(), key) != 1) {
    freeAll(chain);
    EVP_PKEY_free(key);
    return pairError("private key does not match the certificate");
  }
  return std::make_shared<const TLSCertificate>(std::move(chain), key);
}

}  // namespace

base::Result<std::shared_ptr<const CertPool>> Config::RootCAs() const {
  if (CACerts.empty()) return std::shared_ptr<const CertPool>();
  std::string key = cacheKey(CACerts);
  std::lock_guard lock(cacheMu);
  if (auto it = poolCache.find(key); it != poolCache.end()) return it->second;
  auto pool = std::make_shared<CertPool>();
  for (X509* c : systemRoots()) pool->Add(c);
  for (const auto& path : CACerts) {
    auto data = base::ReadFile(path);
    if (!data) return base::Fail(i18n::Errorf("CA-сертификат %s: %w", path, data.error()));
    std::vector<X509*> certs = pemCerts(*data);
    if (certs.empty()) {
      const auto* p = reinterpret_cast<const unsigned char*>(data->data());
      X509* der = d2i_X509(nullptr, &p, long(data->size()));
      ERR_clear_error();
      if (!der) return base::Fail(i18n::Errorf("CA-сертификат %s: не PEM и не DER", path));
      certs.push_back(der);
    }
    for (X509* c : certs) pool->Add(c);
    freeAll(certs);
  }
  std::shared_ptr<const CertPool> done = pool;
  poolCache.emplace(key, done);
  return done;
}

std::optional<ClientCert> Config::MatchClientCert(std::string_view address) const {
  std::string host, port;
  if (!internal::SplitHostPort(address, host, port)) {
    host = std::string(address);
    port.clear();
  }
  host = base::ToLower(host);
  for (const auto& cc : ClientCerts) {
    std::string pattern = base::ToLower(base::TrimSpace(cc.Host));
    pattern = std::string(base::TrimPrefix(pattern, "https://"));
    pattern = std::string(base::TrimPrefix(pattern, "http://"));
    std::string pHost = pattern, pPort;
    if (std::string h, p; internal::SplitHostPort(pattern, h, p)) {
      pHost = h;
      pPort = p;
    }
    if (!pPort.empty() && pPort != port) continue;
    if (pHost == "*" || pHost == host ||
        (pHost.starts_with("*.") && host.ends_with(std::string_view(pHost).substr(1)))) {
      return cc;
    }
  }
  return std::nullopt;
}

base::Result<std::shared_ptr<const TLSCertificate>> LoadClientCert(const ClientCert& cc) {
  if (!cc.PFXFile.empty()) return loadPFX(cc);
  return loadPEM(cc);
}

base::Result<TLSConfig> Config::TLS(std::string_view address) const {
  TLSConfig t;
  t.InsecureSkipVerify = InsecureTLS;
  auto roots = RootCAs();
  if (!roots) return base::Fail(roots.error());
  t.RootCAs = *roots;
  if (auto cc = MatchClientCert(address)) {
    auto cert = LoadClientCert(*cc);
    if (!cert) return base::Fail(cert.error());
    t.Certificate = *cert;
  }
  return t;
}

base::Status Config::Validate() const {
  if (auto p = ProxyFunc(); !p) return base::Fail(p.error());
  if (auto r = RootCAs(); !r) return base::Fail(r.error());
  for (const auto& cc : ClientCerts) {
    if (auto c = LoadClientCert(cc); !c) return base::Fail(internal::RawErrorf("%s: %w", cc.Host, c.error()));
  }
  return base::Ok();
}

}  // namespace corvane::netcfg
