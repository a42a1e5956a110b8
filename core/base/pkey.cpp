#include "core/base/pkey.h"
#include "core/base/openssl.h"

#include "core/base/hash.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace corvane::base {
namespace {

// The newest OpenSSL error as text; the queue is cleared so it cannot leak into later calls.
Error sslError(std::string_view fallback) {
  return Error(SSLErrorText(fallback), ErrorKind::InvalidInput);
}

// Reads one DER tag and length at pos; false when malformed.
bool derItem(std::string_view d, size_t& pos, unsigned char& tag, size_t& len) {
  if (pos + 2 > d.size()) return false;
  tag = static_cast<unsigned char>(d[pos++]);
  size_t first = static_cast<unsigned char>(d[pos++]);
  if (first < 0x80) {
    len = first;
  } else {
    size_t n = first & 0x7f;
    if (n == 0 || n > 4 || pos + n > d.size()) return false;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = len << 8 | static_cast<unsigned char>(d[pos++]);
  }
  return len <= d.size() - pos;
}

// The tag of the second member of the outer SEQUENCE: an INTEGER in PKCS#1, a SEQUENCE
// (the algorithm) in PKCS#8 and an OCTET STRING in SEC1. OpenSSL's decoders accept any of
// the forms whatever structure is asked for, so the form is told apart here.
int secondTag(std::string_view d) {
  size_t pos = 0, len = 0;
  unsigned char tag = 0;
  if (!derItem(d, pos, tag, len) || tag != 0x30) return -1;
  if (!derItem(d, pos, tag, len) || tag != 0x02) return -1;
  pos += len;
  if (!derItem(d, pos, tag, len)) return -1;
  return tag;
}

EVP_PKEY* decode(std::string_view der, const char* structure, const char* keytype) {
  EVP_PKEY* pkey = nullptr;
  OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&pkey, "DER", structure, keytype,
                                                        EVP_PKEY_KEYPAIR, nullptr, nullptr);
  if (!ctx) return nullptr;
  auto* p = reinterpret_cast<const unsigned char*>(der.data());
  size_t len = der.size();
  int ok = OSSL_DECODER_from_data(ctx, &p, &len);
  OSSL_DECODER_CTX_free(ctx);
  if (!ok || len != 0) {
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  return pkey;
}

enum class Padding { PKCS1, PSS, None };

Result<std::string> digestSign(EVP_PKEY* pkey, HashAlg alg, std::string_view data, Padding pad) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  std::string sig;
  size_t n = 0;
  bool ok = EVP_DigestSignInit(ctx, &pctx, EvpMD(alg), nullptr, pkey) == 1;
  if (ok && pad == Padding::PKCS1) ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
  if (ok && pad == Padding::PSS) {
    ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EvpMD(alg)) == 1;
  }
  auto* in = reinterpret_cast<const unsigned char*>(data.data());
  ok = ok && EVP_DigestSign(ctx, nullptr, &n, in, data.size()) == 1;
  if (ok) {
    sig.resize(n);
    ok =
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &n, in, data.size()) == 1;
    sig.resize(n);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) return Fail(sslError("signature failed"));
  return sig;
}

}  // namespace

std::optional<PEMBlock> FirstPEMBlock(std::string_view text) {
  BIO* bio = BIO_new_mem_buf(text.data(), int(text.size()));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  std::optional<PEMBlock> out;
  if (PEM_read_bio(bio, &name, &header, &data, &len) == 1) {
    out = PEMBlock{name, std::string(reinterpret_cast<char*>(data), size_t(len))};
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  BIO_free(bio);
  ERR_clear_error();
  return out;
}

void PrivateKey::Free::operator()(void* p) const { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); }

PrivateKey::PrivateKey(void* pkey) : pkey_(pkey, Free{}) {
  auto* k = static_cast<EVP_PKEY*>(pkey);
  if (EVP_PKEY_is_a(k, "RSA")) {
    kind_ = Kind::RSA;
  } else if (EVP_PKEY_is_a(k, "EC")) {
    kind_ = Kind::EC;
    char group[80] = {0};
    size_t n = 0;
    if (EVP_PKEY_get_utf8_string_param(k, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &n)) {
      curve_.assign(group, n);
    }
  } else if (EVP_PKEY_is_a(k, "ED25519")) {
    kind_ = Kind::Ed25519;
  }
}

int PrivateKey::bits() const { return EVP_PKEY_get_bits(static_cast<EVP_PKEY*>(pkey_.get())); }

Result<PrivateKey> PrivateKey::FromPKCS1(std::string_view der) {
  EVP_PKEY* k = secondTag(der) == 0x02 ? decode(der, "type-specific", "RSA") : nullptr;
  if (!k) return Fail(sslError("malformed PKCS#1 private key"));
  return PrivateKey(k);
}

Result<PrivateKey> PrivateKey::FromPKCS8(std::string_view der) {
  EVP_PKEY* k = secondTag(der) == 0x30 ? decode(der, "PrivateKeyInfo", nullptr) : nullptr;
  if (!k) return Fail(sslError("malformed PKCS#8 private key"));
  return PrivateKey(k);
}

Result<PrivateKey> PrivateKey::FromSEC1(std::string_view der) {
  EVP_PKEY* k = secondTag(der) == 0x04 ? decode(der, "type-specific", "EC") : nullptr;
  if (!k) return Fail(sslError("malformed SEC1 private key"));
  return PrivateKey(k);
}

Result<std::string> PrivateKey::SignPKCS1v15(HashAlg alg, std::string_view data) const {
  return digestSign(static_cast<EVP_PKEY*>(pkey_.get()), alg, data, Padding::PKCS1);
}

Result<std::string> PrivateKey::SignPSS(HashAlg alg, std::string_view data) const {
  return digestSign(static_cast<EVP_PKEY*>(pkey_.get()), alg, data, Padding::PSS);
}

Result<std::string> PrivateKey::SignECDSA(HashAlg alg, std::string_view data) const {
  auto der = digestSign(static_cast<EVP_PKEY*>(pkey_.get()), alg, data, Padding::None);
  if (!der) return der;
  auto* p = reinterpret_cast<const unsigned char*>(der->data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(der->size()));
  if (!sig) return Fail(sslError("malformed ECDSA signature"));
  int half = (bits() + 7) / 8;
  std::string out(size_t(2 * half), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), o, half) == half &&
            BN_bn2binpad(ECDSA_SIG_get0_s(sig), o + half, half) == half;
  ECDSA_SIG_free(sig);
  if (!ok) return Fail(sslError("malformed ECDSA signature"));
  return out;
}

}  // namespace corvane::base
