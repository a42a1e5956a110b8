#pragma once
// Private keys made by OpenSSL for signature tests, and an independent verifier.

#include <string>
#include <string_view>

namespace corvane::testing {

enum class KeyType { RSA2048, P256, P384, P521, Ed25519 };
enum class KeyForm {
  PKCS8,        // -----BEGIN PRIVATE KEY-----
  Traditional,  // PKCS#1 for RSA, SEC1 for EC
  EncryptedPKCS8,
};

// A fresh key of the type as PEM text.
std::string MakeKeyPEM(KeyType type, KeyForm form = KeyForm::PKCS8);

// True when sig verifies over data under a PEM public key or the public half of a PEM
// private key.
// padding: "pkcs1", "pss" (salt as long as the digest) or "ecdsa" (r||s fixed-size form).
// digest: "SHA1", "SHA256", "SHA384" or "SHA512".
bool VerifySignature(std::string_view pem, std::string_view digest, std::string_view padding,
                     std::string_view data, std::string_view sig);

}  // namespace corvane::testing
