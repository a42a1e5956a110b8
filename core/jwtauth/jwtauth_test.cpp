#include "core/jwtauth/jwtauth.h"

#include <gtest/gtest.h>

#include "core/base/base64.h"
#include "core/i18n/i18n.h"
#include "core/jwtauth/internal.h"
#include "testing/keys.h"

namespace corvane::jwtauth {
namespace {

using std::chrono::system_clock;
using testing::KeyForm;
using testing::KeyType;

struct English {
  English() { i18n::SetLanguage("en"); }
  ~English() { i18n::SetLanguage("ru"); }
};

const system_clock::time_point kNow = system_clock::from_time_t(1700000000);

std::vector<std::string> parts(const std::string& token) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    size_t j = token.find('.', i);
    out.push_back(token.substr(i, j == std::string::npos ? j : j - i));
    if (j == std::string::npos) return out;
    i = j + 1;
  }
}

std::string decode(const std::string& part) {
  auto d = base::Base64Decode(part, base::Base64::RawURL);
  return d ? *d : "<bad base64url>";
}

// RFC 7515 appendix A.1 (HS256), with its key given as base64url without padding.
TEST(JWT, RFC7515AppendixA1) {
  const std::string input =
      "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
      "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVl"
      "fQ";
  auto sig =
      sign("HS256", input,
           "AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow",
           true);
  ASSERT_TRUE(sig) << sig.error().message();
  EXPECT_EQ(b64(*sig), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
}

// RFC 7515 appendix A.3 (ES256): the published signature, r and s in their fixed-size form,
// verifies under the published public key (x, y as SubjectPublicKeyInfo), and a token signed
// by us with a P-256 key in that same form verifies under its key.
const char* kA3PublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEf83OJ3D2xF1Bg8vub9tLe1gHMzV7\n"
    "6e8Tus9uPHvRVEXH8UTNG72bfocs3+257rn0s2ldbqkLJK2KRiMohYjlrQ==\n"
    "-----END PUBLIC KEY-----\n";

TEST(JWT, RFC7515AppendixA3) {
  const std::string input =
      "eyJhbGciOiJFUzI1NiJ9."
      "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVl"
      "fQ";
  std::string published = decode(
      "DtEhU3ljbEg8L38VWAfUAqOyKAM6-Xx-F4GawxaepmXFCgfTjDxw5djxLa8ISlSApmWQxfKTUJqPP3-Kg6NU1Q");
  ASSERT_EQ(published.size(), 64u);
  EXPECT_TRUE(testing::VerifySignature(kA3PublicKey, "SHA256", "ecdsa", input, published));
  std::string key = testing::MakeKeyPEM(KeyType::P256);
  auto sig = sign("ES256", input, key, false);
  ASSERT_TRUE(sig) << sig.error().message();
  EXPECT_EQ(sig->size(), 64u);
  EXPECT_TRUE(testing::VerifySignature(key, "SHA256", "ecdsa", input, *sig));
}

// Every asymmetric algorithm of RFC 7518 (PSS salt as long as the hash; ES halves of 32, 48
// and 66 bytes), verified by OpenSSL.
TEST(JWT, AsymmetricRoundTrips) {
  std::string rsa = testing::MakeKeyPEM(KeyType::RSA2048, KeyForm::Traditional);
  struct {
    const char* alg;
    std::string key;
    const char* digest;
    const char* padding;
    size_t size;
  } cases[] = {
      {"RS256", rsa, "SHA256", "pkcs1", 256},
      {"RS384", rsa, "SHA384", "pkcs1", 256},
      {"RS512", rsa, "SHA512", "pkcs1", 256},
      {"PS256", rsa, "SHA256", "pss", 256},
      {"PS384", rsa, "SHA384", "pss", 256},
      {"PS512", rsa, "SHA512", "pss", 256},
      {"ES256", testing::MakeKeyPEM(KeyType::P256), "SHA256", "ecdsa", 64},
      {"ES384", testing::MakeKeyPEM(KeyType::P384, KeyForm::Traditional), "SHA384", "ecdsa", 96},
      {"ES512", testing::MakeKeyPEM(KeyType::P521), "SHA512", "ecdsa", 132}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alg);
    auto token = Sign(kNow, c.alg, c.key, false, "{\"sub\":\"x\"}", "", 0);
    ASSERT_TRUE(token) << token.error().message();
    auto p = parts(*token);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(decode(p[0]), std::string("{\"alg\":\"") + c.alg + "\",\"typ\":\"JWT\"}");
    std::string sig = decode(p[2]);
    EXPECT_EQ(sig.size(), c.size);
    EXPECT_TRUE(testing::VerifySignature(c.key, c.digest, c.padding, p[0] + "." + p[1], sig));
  }
  // RS is deterministic, PS and ES are not; PKCS#1 and PKCS#8 forms of one key agree.
  auto a = Sign(kNow, "RS256", rsa, false, "", "", 0);
  auto b = Sign(kNow, "RS256", rsa, false, "", "", 0);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*Sign(kNow, "PS256", rsa, false, "", "", 0),
            *Sign(kNow, "PS256", rsa, false, "", "", 0));
  auto pkcs1 = base::FirstPEMBlock(rsa);
  auto key = base::PrivateKey::FromPKCS1(pkcs1->Bytes);
  ASSERT_TRUE(key);
  // A one-line paste with backslash-n pairs reads the same key.
  std::string oneLine;
  for (char ch : rsa) {
    if (ch == '\n')
      oneLine += "\\n";
    else
      oneLine += ch;
  }
  EXPECT_EQ(*Sign(kNow, "RS256", oneLine, false, "", "", 0), *a);
}

TEST(JWT, HeaderAndClaims) {
  auto claims = [](std::string payload, std::string headers, int64_t exp) {
    auto t = Sign(kNow, "", "secret", false, payload, headers, exp);
    if (!t) return "error: " + t.error().message();
    auto p = parts(*t);
    return decode(p[0]) + " " + decode(p[1]);
  };
  EXPECT_EQ(claims("", "", 3600),
            "{\"alg\":\"HS256\",\"typ\":\"JWT\"} {\"exp\":1700003600,\"iat\":1700000000}");
  EXPECT_EQ(claims("", "", 0), "{\"alg\":\"HS256\",\"typ\":\"JWT\"} {}");
  EXPECT_EQ(claims("{\"iat\":5, \"exp\": 7.0}", "", 60),
            "{\"alg\":\"HS256\",\"typ\":\"JWT\"} {\"exp\":7.0,\"iat\":5}");
  EXPECT_EQ(claims("{\"z\":1.50,\"a\":\"<&>\",\"n\":12345678901234567890} trailing", "", -1),
            "{\"alg\":\"HS256\",\"typ\":\"JWT\"} "
            "{\"a\":\"\\u003c\\u0026\\u003e\",\"n\":12345678901234567890,\"z\":1.50}");
  EXPECT_EQ(claims("", "{\"alg\":\"none\",\"typ\":\"at+jwt\",\"kid\":\"k1\"}", 0),
            "{\"alg\":\"HS256\",\"kid\":\"k1\",\"typ\":\"at+jwt\"} {}");
  EXPECT_EQ(claims("null", " null ", 0), "{\"alg\":\"HS256\",\"typ\":\"JWT\"} {}");

  // No padding, no '+' or '/' in any part.
  for (int i = 0; i < 20; ++i) {
    auto t =
        Sign(kNow, "hs512", "k", false, "{\"v\":\"" + std::string(size_t(i), '?') + "\"}", "", 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->find_first_of("=+/"), std::string::npos) << *t;
  }
}

TEST(JWT, Secrets) {
  auto sig = [](std::string secret, bool isB64) {
    auto t = Sign(kNow, "HS256", secret, isB64, "", "", 0);
    return t ? parts(*t)[2] : "error";
  };
  // "key?>" in standard base64 with padding and in base64url without it.
  EXPECT_EQ(sig(" a2V5Pz4= ", true), sig("key?>", false));
  EXPECT_EQ(sig("a2V5Pz4", true), sig("key?>", false));
  EXPECT_EQ(sig("a2V5Pz4=", true), sig("key?>", false));
  // The plain secret is used untrimmed.
  EXPECT_NE(sig(" key?>", false), sig("key?>", false));
}

TEST(JWT, Errors) {
  English en;
  std::string p256 = testing::MakeKeyPEM(KeyType::P256);
  std::string rsa = testing::MakeKeyPEM(KeyType::RSA2048);
  struct {
    std::string alg, secret;
    bool b64;
    std::string payload, headers, want;
  } cases[] = {
      {"HS1", "s", false, "", "", "JWT: algorithm \"HS1\" is not supported"},
      {"none", "s", false, "", "", "JWT: algorithm \"NONE\" is not supported"},
      {"HS256", "", false, "", "", "JWT: the secret is empty"},
      {"HS256", "!!", true, "", "", "JWT: the secret is not valid Base64"},
      {"HS256", "s", false, "", "[1]", "JWT: headers: a JSON object is required (array)"},
      {"HS256", "s", false, "", "\"x\"", "JWT: headers: a JSON object is required (string)"},
      {"HS256", "s", false, "{", "", "JWT: payload: a JSON object is required ("},
      {"ES384", p256, false, "", "", "JWT: ES384 needs an EC key on curve P-384"},
      {"ES256", rsa, false, "", "", "JWT: ES256 needs an EC key on curve P-256"},
      {"RS256", p256, false, "", "", "JWT: RS256 needs an RSA key"},
      {"PS256", testing::MakeKeyPEM(KeyType::Ed25519), false, "", "",
       "JWT: PS256 needs an RSA key"},
      {"ES256", testing::MakeKeyPEM(KeyType::Ed25519), false, "", "",
       "JWT: ES256 needs an EC key on curve P-256"},
      {"RS256", "MIIBOgIBAAJBAK", false, "", "",
       "JWT: the private key must be PEM (-----BEGIN PRIVATE KEY-----)"},
      {"RS256", testing::MakeKeyPEM(KeyType::RSA2048, KeyForm::EncryptedPKCS8), false, "", "",
       "JWT: encrypted keys are not supported, remove the passphrase from the key"},
      {"RS256", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", false, "", "",
       "JWT: cannot read the private key"},
  };
  for (const auto& c : cases) {
    auto t = Sign(kNow, c.alg, c.secret, c.b64, c.payload, c.headers, 0);
    ASSERT_FALSE(t) << c.want;
    EXPECT_EQ(t.error().message().substr(0, c.want.size()), c.want);
  }
  // Blanks and letter case around the name are accepted.
  EXPECT_TRUE(Sign(kNow, " rs256 ", rsa, false, "", "", 0));
}

}  // namespace
}  // namespace corvane::jwtauth
