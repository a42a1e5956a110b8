// Fetching a server's certificate chain and judging it under the settings.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/base/format.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/base/openssl.h"
#include "core/base/url.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

std::string nameText(X509_NAME* name) {
  BIO* b = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(b, name, 0, XN_FLAG_RFC2253);
  return base::TakeBIOText(b);
}

base::Time timeOf(const ASN1_TIME* t) {
  struct tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
  return base::Time::Unix(timegm(&tm));
}

CertInfo infoOf(X509* c) {
  CertInfo info;
  info.Subject = nameText(X509_get_subject_name(c));
  info.Issuer = nameText(X509_get_issuer_name(c));
  info.NotBefore = timeOf(X509_get0_notBefore(c));
  info.NotAfter = timeOf(X509_get0_notAfter(c));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  X509_digest(c, EVP_sha256(), md, &len);
  static const char* hex = "0123456789ABCDEF";
  for (unsigned i = 0; i < len; i++) {
    if (i) info.SHA256 += ':';
    info.SHA256 += hex[md[i] >> 4];
    info.SHA256 += hex[md[i] & 15];
  }
  info.IsCA = X509_check_ca(c) != 0 && (X509_get_extension_flags(c) & EXFLAG_CA);
  info.SelfSigned = info.Subject == info.Issuer;
  if (auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(c, NID_subject_alt_name, nullptr, nullptr))) {
    std::vector<std::string> dns;
    for (int i = 0; i < sk_GENERAL_NAME_num(names); i++) {
      const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
      if (g->type == GEN_DNS) {
        const auto* s = g->d.dNSName;
        dns.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), size_t(ASN1_STRING_length(s)));
      }
    }
    GENERAL_NAMES_free(names);
    if (!dns.empty()) info.DNSNames = std::move(dns);
  }
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, c);
  info.PEM = base::TakeBIOText(b);
  return info;
}

// Verifies the first certificate for the name now, with the rest as intermediates.
std::string verify(STACK_OF(X509)* chain, X509_STORE* roots, const std::string& name) {
  X509_STORE* store = roots;
  if (!store) {
    store = X509_STORE_new();
    X509_STORE_set_default_paths(store);
  } else {
    X509_STORE_up_ref(store);
  }
  X509_STORE_CTX* vctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(vctx, store, sk_X509_value(chain, 0), chain);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(vctx);
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  if (base::IsIPLiteral(name)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
  }
  std::string text;
  if (X509_verify_cert(vctx) != 1) {
    text = X509_verify_cert_error_string(X509_STORE_CTX_get_error(vctx));
  }
  X509_STORE_CTX_free(vctx);
  X509_STORE_free(store);
  ERR_clear_error();
  return text;
}

}  // namespace

base::Result<ChainResult> Config::ServerChain(const base::Context& parent, std::string_view server) const {
  std::string addr(base::TrimSpace(server));
  addr = std::string(base::TrimPrefix(addr, "https://"));
  addr = std::string(base::TrimPrefix(addr, "wss://"));
  addr = addr.substr(0, addr.find_first_of("/?#"));
  if (addr.empty()) return base::Fail(i18n::Errorf("укажите адрес сервера").WithKind(base::ErrorKind::InvalidInput));
  std::string host, port;
  if (!internal::SplitHostPort(addr, host, port)) {
    host = addr;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addr = internal::JoinHostPort(host, "443");
  }
  auto [ctx, cancel] = base::WithTimeout(parent, std::chrono::seconds(15));
  struct Release {
    base::Canceller c;
    ~Release() { c(); }
  } release{cancel};
  auto conn = DialContext(ctx, addr);
  if (!conn) return base::Fail(conn.error());
  TLSConfig insecure;
  insecure.InsecureSkipVerify = true;
  auto tls = ClientHandshake(ctx, std::move(*conn), insecure, host);
  if (!tls) return base::Fail(internal::RawErrorf("TLS: %w", tls.error(), base::ErrorKind::TLS));
  ChainResult out;
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain((*tls)->SSL());
  for (int i = 0; i < sk_X509_num(chain); i++) out.Chain.push_back(infoOf(sk_X509_value(chain, i)));
  auto roots = RootCAs();
  if (!roots) {
    out.Verification = roots.error().message();
  } else if (sk_X509_num(chain) == 0) {
    out.Verification = "no certificate";
  } else {
    out.Verification = verify(chain, *roots ? (*roots)->Store() : nullptr, host);
  }
  out.Trusted = out.Verification.empty();
  (*tls)->Close();
  return out;
}

}  // namespace corvane::netcfg
