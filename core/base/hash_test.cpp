/*
 * Compares digests and HMACs with published vectors in their hexadecimal form, so a wrong
 * algorithm, length or digit shows up as a text mismatch. The raw digest is checked by its size
 * alone.
 */
#include "core/base/hash.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(Hash, KnownDigests) {
  struct Case {
    HashAlg alg;
    std::string in, want;
  } cases[] = {
      // RFC 1321 and FIPS 180 examples.
      {HashAlg::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {HashAlg::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {HashAlg::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {HashAlg::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {HashAlg::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {HashAlg::SHA384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134"
       "c825a7"},
      {HashAlg::SHA512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3"
       "feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  // The rows take each of the five cases in EvpMD at least once; MD5 and SHA256 also run on empty
  // input.
  for (const auto& c : cases) {
    EXPECT_EQ(DigestHex(c.alg, c.in), c.want) << c.in;
    // The raw length has to agree with what OpenSSL reports, 16 bytes for MD5 and 64 for SHA512;
    // the hexadecimal text is twice as long.
    EXPECT_EQ(Digest(c.alg, c.in).size(), DigestSize(c.alg));
  }
}

TEST(Hash, HmacVectors) {
  // RFC 4231 test case 2 and RFC 2202 test case 2, plus the empty key and message.
  const std::string key = "Jefe", msg = "what do ya want for nothing?";
  // The four-byte key is shorter than a block, so HMAC pads it with zeros; the 131-byte key at the
  // end takes the other path, as SHA256 has 64-byte blocks.
  EXPECT_EQ(HmacHex(HashAlg::SHA256, key, msg),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(HmacHex(HashAlg::SHA512, key, msg),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d03"
            "4f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737");
  EXPECT_EQ(HmacHex(HashAlg::SHA1, key, msg), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(HmacHex(HashAlg::MD5, key, msg), "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(HmacHex(HashAlg::SHA256, "", ""),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  // A key longer than the block is hashed first (RFC 4231 test case 6).
  EXPECT_EQ(HmacHex(HashAlg::SHA256, std::string(131, '\xaa'),
                    "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

}  // namespace
}  // namespace corvane::base
