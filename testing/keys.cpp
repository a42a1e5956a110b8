#include "testing/keys.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "core/base/openssl.h"
namespace corvane::testing {
namespace {


}  // namespace

std::string MakeKeyPEM(KeyType type, KeyForm form) {
  EVP_PKEY* k = nullptr;
  switch (type) {
    case KeyType::RSA2048:
      k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
      break;
    case KeyType::P256:
      k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      break;
    case KeyType::P384:
      k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
      break;
    case KeyType::P521:
      k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521");
      break;
    case KeyType::Ed25519:
      k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
      break;
  }
  if (!k) return {};
  BIO* bio = BIO_new(BIO_s_mem());
  switch (form) {
    case KeyForm::PKCS8:
      PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyForm::Traditional:
      PEM_write_bio_PrivateKey_traditional(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyForm::EncryptedPKCS8: {
      static char pass[] = "secret";
      PEM_write_bio_PKCS8PrivateKey(bio, k, EVP_aes_128_cbc(), pass, 6, nullptr, nullptr);
      break;
    }
  }
  EVP_PKEY_free(k);
  return base::TakeBIOText(bio);
}

bool VerifySignature(std::string_view pem, std::string_view digest, std::string_view padding,
                     std::string_view data, std::string_view sig) {
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  if (!k) {
    BIO_reset(bio);
    k = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  }
  BIO_free(bio);
  if (!k) return false;
  std::string der(sig);
  if (padding == "ecdsa") {
    // The fixed-size r||s form back into DER for OpenSSL.
    size_t half = sig.size() / 2;
    ECDSA_SIG* es = ECDSA_SIG_new();
    auto* p = reinterpret_cast<const unsigned char*>(sig.data());
    ECDSA_SIG_set0(es, BN_bin2bn(p, int(half), nullptr), BN_bin2bn(p + half, int(half), nullptr));
    unsigned char* out = nullptr;
    int n = i2d_ECDSA_SIG(es, &out);
    der.assign(reinterpret_cast<char*>(out), size_t(n > 0 ? n : 0));
    OPENSSL_free(out);
    ECDSA_SIG_free(es);
  }
  const EVP_MD* md = EVP_get_digestbyname(std::string(digest).c_str());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  bool ok = EVP_DigestVerifyInit(ctx, &pctx, md, nullptr, k) == 1;
  if (ok && padding == "pss") {
    ok = EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, EVP_MD_get_size(md)) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, md) == 1;
  }
  ok =
      ok && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(k);
  return ok;
}

}  // namespace corvane::testing
