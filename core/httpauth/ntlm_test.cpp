/*
 * Checks the NTLM code from the hash up to whole messages. The lower steps are compared with
 * published vectors, while challenges built by a small helper drive the parser and the final
 * message. Expected responses for whole messages are recomputed with the same lower steps, so
 * those tests prove layout and choice of inputs and rely on the vectors for the arithmetic. Client
 * challenge and time are passed in wherever exact bytes are compared.
 */
#include <gtest/gtest.h>

#include "core/base/hex.h"
#include "core/httpauth/httpauth.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::httpauth {
namespace {

// Expects valid hex digits; a single digit left at the end is dropped.
std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}
std::string hex(std::string_view b) { return base::HexEncode(b); }
uint16_t u16(std::string_view m, size_t o) {
  return uint16_t(uint8_t(m[o]) | uint8_t(m[o + 1]) << 8);
}
uint32_t u32(std::string_view m, size_t o) { return u16(m, o) | uint32_t(u16(m, o + 2)) << 16; }
// The bytes a security-buffer descriptor at offset o points to.
std::string field(std::string_view m, size_t o) {
  // A descriptor carries its length twice, and both copies must agree before the bytes are cut
  // out.
  EXPECT_EQ(u16(m, o), u16(m, o + 2));
  return std::string(m.substr(u32(m, o + 4), u16(m, o)));
}

// RFC 1320 appendix A.5.
TEST(NTLM, MD4) {
  // The lengths matter as well as the text: with 62 bytes the padding no longer fits beside the
  // length and spills into a second block, and 80 bytes fill more than one block by themselves.
  struct {
    const char* in;
    const char* want;
  } cases[] = {{"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
               {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
               {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
               {"message digest", "d9130a8164549fe818874806e1c7014b"},
               {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "043f8582f241db351ce627e153e7f0e4"},
               {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                "e33b4ddc9c38f2199c3e7b164fcc0536"}};
  for (const auto& c : cases) EXPECT_EQ(hex(md4(c.in)), c.want) << c.in;
}

// MS-NLMP section 4.2.4: NTLMv2 authentication with User, Domain, Password.
TEST(NTLM, MSNLMPSection4_2_4) {
  // The CHALLENGE message of section 4.2.4.3.
  std::string msg = unhex(
      "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef000000000000000024002400"
      "44000000060070170000000f53006500720076006500720002000c0044006f006d00610069006e0001000c00"
      "53006500720076006500720000000000");
  // The key and response checks below use the parsed fields, so this also tests that the parser
  // cuts out the right bytes.
  auto ch = ParseNTLMChallenge(msg);
  ASSERT_TRUE(ch) << ch.error().message();
  EXPECT_EQ(ch->Flags, 0xe28a8233u);
  EXPECT_EQ(hex(ch->Challenge), "0123456789abcdef");
  std::string targetInfo =
      "02000c0044006f006d00610069006e0001000c0053006500720076006500720000000000";
  EXPECT_EQ(hex(ch->TargetInfo), targetInfo);

  std::string key = NTOWFv2("User", "Password", "Domain");
  EXPECT_EQ(hex(key), "0c868a403bfd7a93a3001ef22ef02e3f");  // 4.2.4.1.1
  // The fixed client challenge and a timestamp of 0 are the inputs of the published example; with
  // other values the hashes below would not match.
  std::string cc(8, '\xaa');
  auto r = NTLMv2Response(key, cc, 0, ch->Challenge, ch->TargetInfo, false);
  EXPECT_EQ(hex(r.lm), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");  // 4.2.4.2.1
  EXPECT_EQ(hex(r.nt.substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");    // 4.2.4.2.2
  // Behind the 16-byte HMAC comes the blob in clear: header, timestamp, client challenge, four
  // zero bytes, target info and four more zero bytes.
  EXPECT_EQ(hex(r.nt.substr(16)),
            "0101000000000000"
            "0000000000000000"
            "aaaaaaaaaaaaaaaa"
            "00000000" +
                targetInfo + "00000000");
}

// The flags 0xA0888207 appear low byte first as 078288a0, and both empty descriptors hold offset
// 0x20, the length of the message.
TEST(NTLM, Negotiate) {
  EXPECT_EQ(hex(NTLMNegotiate()),
            "4e544c4d5353500001000000078288a000000000200000000000000020000000");
}

// Builds a CHALLENGE with a 48-byte header and the target info right behind it, so the offset is
// the constant 48. With empty target info the message is exactly 48 bytes long.
std::string challengeMsg(uint32_t flags, std::string targetInfo) {
  std::string m("NTLMSSP\0", 8);
  auto p32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) m += char(v >> (8 * i));
  };
  p32(2);
  m += std::string(8, '\0');  // target name
  p32(flags);
  m += "\x01\x02\x03\x04\x05\x06\x07\x08";
  m += std::string(8, '\0');  // reserved
  // The length goes out twice, low byte first, as in each descriptor.
  m += char(targetInfo.size() & 0xff);
  m += char(targetInfo.size() >> 8);
  m += char(targetInfo.size() & 0xff);
  m += char(targetInfo.size() >> 8);
  p32(48);
  return m + targetInfo;
}

TEST(NTLM, ChallengeErrors) {
  // The error text is compared in English, so the language is switched first and set to ru once
  // the failing cases are done.
  i18n::SetLanguage("en");
  std::string good = challengeMsg(1, "");
  // One byte less than the 32 needed to hold the server challenge.
  std::string shortMsg = good.substr(0, 31);
  std::string badSig = good;
  badSig[0] = 'X';
  std::string type3 = good;
  type3[8] = 3;
  std::string pastEnd = challengeMsg(1, "\x07\x00\x08\x00");
  // Dropping the last byte makes the declared target info reach one byte past the end of the
  // message.
  pastEnd.resize(pastEnd.size() - 1);
  for (const auto& m : {shortMsg, badSig, type3, pastEnd}) {
    auto c = ParseNTLMChallenge(m);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), "NTLM: invalid server response (challenge)");
  }
  i18n::SetLanguage("ru");
  // The shortest accepted message and the longest one that still lacks a complete target info
  // descriptor; both must give the challenge and no target info.
  for (size_t n : {32u, 47u}) {
    auto c = ParseNTLMChallenge(good.substr(0, n));
    ASSERT_TRUE(c) << n;
    EXPECT_TRUE(c->TargetInfo.empty());
    EXPECT_EQ(c->Challenge, "\x01\x02\x03\x04\x05\x06\x07\x08");
  }
}

TEST(NTLM, AuthenticateMessage) {
  using namespace std::chrono;
  const auto when = sys_days{year{2024} / 1 / 2} + 3h;
  std::string cc = "ABCDEFGH";
  // Target info with an MsvAvTimestamp, then the end of the list.
  std::string ts = unhex(
      "07000800"
      "1122334455667788"
      "00000000");
  auto ch = ParseNTLMChallenge(challengeMsg(0xE2088235u /* KEY_EXCH and UNICODE */, ts));
  ASSERT_TRUE(ch);
  // The domain argument is empty, so it has to come out of the user name. The ß shows whether the
  // name is sent unchanged while the key uses its upper-case form.
  std::string m = NTLMAuthenticate(*ch, "DOM\\ßob", "pw", "", "WS", cc, when);
  EXPECT_EQ(m.substr(0, 12), std::string("NTLMSSP\0\x03\0\0\0", 12));
  // 0xE2088235 without the bit 0x40000000 is 0xA2088235; the other flags are echoed.
  EXPECT_EQ(u32(m, 60), 0xA2088235u);  // key exchange cleared
  EXPECT_EQ(u16(m, 52), 0);
  // The header offsets read in this test are 12 LM, 20 NT, 28 domain, 36 user, 44 workstation, 52
  // session key and 60 flags. An empty last field points to the end of the message.
  EXPECT_EQ(u32(m, 56), m.size());  // empty session key at the end
  // Domain split off; the name goes out as entered, upper-cased only inside NTOWFv2.
  EXPECT_EQ(field(m, 28), utf16le("DOM"));
  EXPECT_EQ(field(m, 36), utf16le("ßob"));
  EXPECT_EQ(field(m, 44), utf16le("WS"));
  EXPECT_EQ(u32(m, 16), 64u);  // LM response first in the payload
  // The server's timestamp: LM response all zero and the timestamp in the blob.
  EXPECT_EQ(field(m, 12), std::string(24, '\0'));
  std::string key = NTOWFv2("ßob", "pw", "DOM");
  // Full upper-casing turns ßob into SSOB, so both spellings must yield one key.
  EXPECT_EQ(key, NTOWFv2("SSOB", "pw", "DOM"));
  // The timestamp bytes 11 22 to 88 are read low byte first, hence 0x8877665544332211. The time
  // passed in must have no effect here.
  auto want = NTLMv2Response(key, cc, 0x8877665544332211ull, ch->Challenge, ts, true);
  EXPECT_EQ(field(m, 20), want.nt);
  // 16 bytes of HMAC, 28 fixed bytes at the front of the blob, the target info and 4 closing zero
  // bytes.
  EXPECT_EQ(field(m, 20).size(), 16 + 28 + ts.size() + 4);

  // Without a server timestamp: the client clock and the HMAC form of the LM response.
  auto plain = ParseNTLMChallenge(challengeMsg(0, ""));
  // A given domain stops the split, so the backslash stays in the user name, both in the message
  // and in the key.
  m = NTLMAuthenticate(*plain, "DOM\\name", "pw", "Other", "", cc, when);
  EXPECT_EQ(field(m, 28), "Other");  // no UNICODE flag: UTF-8 bytes unchanged
  EXPECT_EQ(field(m, 36), "DOM\\name");
  EXPECT_EQ(field(m, 44), "");
  key = NTOWFv2("DOM\\name", "pw", "Other");
  want = NTLMv2Response(key, cc, filetime(when), plain->Challenge, "", false);
  EXPECT_EQ(field(m, 12), want.lm);
  EXPECT_EQ(field(m, 20), want.nt);
  EXPECT_EQ(filetime(when), 133486380000000000ull);

  // Fresh client challenge when none of 8 bytes is given.
  std::string a = NTLMAuthenticate(*plain, "u", "p", "", "");
  std::string b = NTLMAuthenticate(*plain, "u", "p", "", "");
  // User, password and server challenge are equal in both calls; the random client challenge
  // inside the blob makes the NT responses differ.
  EXPECT_NE(field(a, 20), field(b, 20));
}

// Covers the split at the first backslash only, a domain that is already set, and a name with @
// that stays whole.
TEST(NTLM, SplitUserAndUTF16) {
  struct {
    const char* user;
    const char* domain;
    const char* wantUser;
    const char* wantDomain;
  } cases[] = {{"D\\u", "", "u", "D"},
               {"D\\u", "X", "D\\u", "X"},
               {"u@d.example", "", "u@d.example", ""},
               {"a\\b\\c", "", "b\\c", "a"}};
  for (const auto& c : cases) {
    std::string u = c.user, d = c.domain;
    SplitNTLMUser(u, d);
    EXPECT_EQ(u, c.wantUser);
    EXPECT_EQ(d, c.wantDomain);
  }
  // One character of each kind: a is 6100, Ж is 1604, the emoji is the pair 3dd8 00de, and the
  // invalid byte ff becomes the replacement character fdff.
  EXPECT_EQ(hex(utf16le("aЖ\xF0\x9F\x98\x80\xff")), "610016043dd800defdff");
}

}  // namespace
}  // namespace corvane::httpauth
