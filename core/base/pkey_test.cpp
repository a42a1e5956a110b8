#include "core/base/pkey.h"

#include <gtest/gtest.h>

#include "testing/keys.h"

namespace corvane::base {
namespace {

using testing::KeyForm;
using testing::KeyType;

TEST(PrivateKey, FirstPEMBlock) {
  std::string pem = testing::MakeKeyPEM(KeyType::P256);
  auto b = FirstPEMBlock("leading text\n" + pem + pem);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Type, "PRIVATE KEY");
  EXPECT_FALSE(b->Bytes.empty());
  EXPECT_FALSE(FirstPEMBlock("not pem at all"));
  EXPECT_FALSE(FirstPEMBlock("-----BEGIN X-----\n!!!\n-----END X-----\n"));
}

TEST(PrivateKey, ReadersAcceptOnlyTheirForm) {
  struct Case {
    KeyType type;
    KeyForm form;
    bool pkcs1, pkcs8, sec1;
    PrivateKey::Kind kind;
  } cases[] = {
      {KeyType::RSA2048, KeyForm::Traditional, true, false, false, PrivateKey::Kind::RSA},
      {KeyType::RSA2048, KeyForm::PKCS8, false, true, false, PrivateKey::Kind::RSA},
      {KeyType::P256, KeyForm::Traditional, false, false, true, PrivateKey::Kind::EC},
      {KeyType::P384, KeyForm::PKCS8, false, true, false, PrivateKey::Kind::EC},
      {KeyType::Ed25519, KeyForm::PKCS8, false, true, false, PrivateKey::Kind::Ed25519},
      {KeyType::RSA2048, KeyForm::EncryptedPKCS8, false, false, false, PrivateKey::Kind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type) * 10 + int(c.form));
    auto block = FirstPEMBlock(testing::MakeKeyPEM(c.type, c.form));
    ASSERT_TRUE(block);
    auto k1 = PrivateKey::FromPKCS1(block->Bytes);
    auto k8 = PrivateKey::FromPKCS8(block->Bytes);
    auto ks = PrivateKey::FromSEC1(block->Bytes);
    EXPECT_EQ(bool(k1), c.pkcs1);
    EXPECT_EQ(bool(k8), c.pkcs8);
    EXPECT_EQ(bool(ks), c.sec1);
    for (auto* k : {&k1, &k8, &ks}) {
      if (*k) EXPECT_EQ((*k)->kind(), c.kind);
      else EXPECT_FALSE(k->error().message().empty());
    }
  }
}

TEST(PrivateKey, SignaturesVerify) {
  std::string rsa = testing::MakeKeyPEM(KeyType::RSA2048);
  auto k = PrivateKey::FromPKCS8(FirstPEMBlock(rsa)->Bytes);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->bits(), 2048);
  auto s1 = k->SignPKCS1v15(HashAlg::SHA1, "data");
  ASSERT_TRUE(s1);
  EXPECT_TRUE(testing::VerifySignature(rsa, "SHA1", "pkcs1", "data", *s1));
  EXPECT_FALSE(testing::VerifySignature(rsa, "SHA1", "pkcs1", "other", *s1));
  auto pss = k->SignPSS(HashAlg::SHA512, "data");
  ASSERT_TRUE(pss);
  EXPECT_TRUE(testing::VerifySignature(rsa, "SHA512", "pss", "data", *pss));

  struct {
    KeyType type;
    HashAlg alg;
    const char* digest;
    const char* curve;
    size_t size;
  } ec[] = {{KeyType::P256, HashAlg::SHA256, "SHA256", "prime256v1", 64},
            {KeyType::P384, HashAlg::SHA384, "SHA384", "secp384r1", 96},
            {KeyType::P521, HashAlg::SHA512, "SHA512", "secp521r1", 132}};
  for (const auto& c : ec) {
    std::string pem = testing::MakeKeyPEM(c.type, KeyForm::Traditional);
    auto e = PrivateKey::FromSEC1(FirstPEMBlock(pem)->Bytes);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->curve(), c.curve);
    auto sig = e->SignECDSA(c.alg, "data");
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->size(), c.size);
    EXPECT_TRUE(testing::VerifySignature(pem, c.digest, "ecdsa", "data", *sig)) << c.curve;
  }
}

}  // namespace
}  // namespace corvane::base
