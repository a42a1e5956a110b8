#pragma once
// Private keys read from PEM and DER (PKCS#1, PKCS#8, SEC1) and the signatures made with
// them (RSASSA-PKCS1-v1_5, RSASSA-PSS, ECDSA), over OpenSSL.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/hash.h"

namespace corvane::base {

// One PEM block: its label ("RSA PRIVATE KEY") and decoded content.
struct PEMBlock {
  std::string Type;
  std::string Bytes;
};
// The first PEM block in text (anything before it is skipped), or none.
std::optional<PEMBlock> FirstPEMBlock(std::string_view text);

class PrivateKey {
 public:
  enum class Kind { RSA, EC, Ed25519, Other };

  Kind kind() const { return kind_; }
  // The OpenSSL group name of an EC key ("prime256v1", "secp384r1", "secp521r1"); else empty.
  const std::string& curve() const { return curve_; }
  // Size in bits (the modulus for RSA, the field for EC).
  int bits() const;

  // Signatures over data, which is hashed with alg first.
  Result<std::string> SignPKCS1v15(HashAlg alg, std::string_view data) const;
  // PSS with a salt as long as the digest and MGF1 over the same hash.
  Result<std::string> SignPSS(HashAlg alg, std::string_view data) const;
  // r and s, big-endian, each left-padded to (bits + 7) / 8 bytes, r first.
  Result<std::string> SignECDSA(HashAlg alg, std::string_view data) const;

  // DER readers; each fails when the bytes are not a key in that form.
  static Result<PrivateKey> FromPKCS1(std::string_view der);
  static Result<PrivateKey> FromPKCS8(std::string_view der);
  static Result<PrivateKey> FromSEC1(std::string_view der);

 private:
  struct Free {
    void operator()(void* p) const;
  };
  explicit PrivateKey(void* pkey);
  std::shared_ptr<void> pkey_;  // EVP_PKEY, immutable once read
  Kind kind_ = Kind::Other;
  std::string curve_;
};

}  // namespace corvane::base
