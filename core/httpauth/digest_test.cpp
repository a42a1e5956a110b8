/*
 * Checks the Digest code from challenge text to finished Authorization value. Most cases feed
 * header text through ParseChallenges and pass the result on, so the parser is exercised along
 * with the selection and the answer. Expected hashes are either published example values or are
 * built up step by step with plain MD5. Fixed client nonces make the answers repeatable, except in
 * the case that checks that they are random. The error texts are compared in English, and the
 * language is set to "ru" afterwards.
 */
#include <gtest/gtest.h>

#include "core/base/hash.h"
#include "core/httpauth/httpauth.h"
#include "core/i18n/i18n.h"

namespace corvane::httpauth {
namespace {

// Looks only at the first challenge; a header without one gives an empty map.
std::map<std::string, std::string> authParams(std::string_view header) {
  auto c = ParseChallenges({std::string(header)});
  return c.empty() ? std::map<std::string, std::string>{} : c[0].Params;
}

TEST(Digest, ParseChallenges) {
  auto c = ParseChallenges(
      {"Digest realm=\"a \\\"b\\\"\", QOP=\"auth,auth-int\", nonce=abc, Basic realm=\"x\"",
       "NTLM TlRMTVNTUAACAAAA==", "Negotiate", "Bearer abc def=1"});
  // Four header values give five challenges, because the first holds both Digest and Basic. The
  // comma inside the quoted qop must not split it.
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].Scheme, "Digest");
  EXPECT_EQ(c[0].Params, (std::map<std::string, std::string>{
                             {"realm", "a \"b\""}, {"qop", "auth,auth-int"}, {"nonce", "abc"}}));
  EXPECT_EQ(c[1].Scheme, "Basic");
  EXPECT_EQ(c[1].Params.at("realm"), "x");
  EXPECT_EQ(c[2].Scheme, "NTLM");
  // Both '=' signs belong to the token and must survive.
  EXPECT_EQ(c[2].Token, "TlRMTVNTUAACAAAA==");
  EXPECT_EQ(c[3].Scheme, "Negotiate");
  EXPECT_EQ(c[3].Token, "");
  // A scheme followed by a word takes it as its token; later parameters still belong to it.
  EXPECT_EQ(c[4].Scheme, "Bearer");
  EXPECT_EQ(c[4].Token, "abc");
  EXPECT_EQ(c[4].Params.at("def"), "1");

  // An open quote takes in the rest of the text, a backslash at the end is dropped, the last of
  // two equal names wins, and blanks may surround '='.
  struct {
    const char* header;
    std::map<std::string, std::string> want;
  } cases[] = {
      {"Digest realm=\"unterminated, nonce=x", {{"realm", "unterminated, nonce=x"}}},
      {"Digest realm=\"end\\", {{"realm", "end"}}},
      {"Digest a=1, a=2, b = \"q\"", {{"a", "2"}, {"b", "q"}}},
      {"Digest a=1, x=", {{"a", "1"}, {"x", ""}}},
  };
  for (const auto& k : cases) EXPECT_EQ(authParams(k.header), k.want) << k.header;
  // Right after the scheme, a word ending in '=' is a token, not a parameter.
  c = ParseChallenges({"Digest x="});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Token, "x=");
  // A parameter before any scheme is dropped; a stray '=' is stepped over.
  c = ParseChallenges({"realm=x, =, Basic"});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Scheme, "Basic");
  EXPECT_TRUE(c[0].Params.empty());
}

TEST(Digest, FindDigest) {
  // Each challenge has its own nonce, so the returned nonce tells which one was picked.
  auto pick = [](std::vector<std::string> v) {
    auto d = FindDigest(ParseChallenges(v));
    return d ? d->Params["nonce"] : std::string("<none>");
  };
  // The second offer beats MD5 because its name begins with SHA-256. The third is no better, so it
  // does not replace it.
  EXPECT_EQ(pick({"Digest nonce=1, algorithm=MD5", "Digest nonce=2, algorithm=SHA-256-sess",
                  "Digest nonce=3, algorithm=SHA-256"}),
            "2");
  EXPECT_EQ(pick({"Digest nonce=1", "digest nonce=2"}), "1");
  EXPECT_EQ(pick({"Basic realm=x", "Bearer"}), "<none>");
}

// RFC 7616 section 3.9.1: Mufasa, MD5 and SHA-256.
TEST(Digest, RFC7616Section3_9_1) {
  // Only the algorithm and the response differ between the two rounds. The fixed client nonce and
  // count make the whole header comparable as one string, including the order of its fields.
  for (auto [alg, response] :
       {std::pair{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        std::pair{"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}}) {
    auto c = ParseChallenges({std::string("Digest realm=\"http-auth@example.org\", "
                                          "qop=\"auth, auth-int\", algorithm=") +
                              alg +
                              ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                              "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""});
    auto a = DigestAuthorization(c.at(0), "Mufasa", "Circle of Life", "GET", "/dir/index.html", "",
                                 "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", 1);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(*a, std::string("Digest username=\"Mufasa\", realm=\"http-auth@example.org\", "
                              "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                              "uri=\"/dir/index.html\", algorithm=") +
                      alg + ", response=\"" + response +
                      "\", qop=auth, nc=00000001, "
                      "cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\", "
                      "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"");
  }
}

TEST(Digest, AnswerVariants) {
  using base::HashAlg;
  // Builds the expected values from the bare formula, apart from the function under test.
  auto H = [](std::string_view s) { return base::DigestHex(HashAlg::MD5, s); };
  // User "u", password "p", client nonce "cn" and the target stay the same, so only the challenge
  // and the body vary. The count passed is 0, which must appear as 00000001.
  auto answer = [](std::string challenge, std::string body = "") {
    auto c = ParseChallenges({challenge});
    auto a = DigestAuthorization(c.at(0), "u", "p", "POST", "/x?y=1", body, "cn", 0);
    return a ? *a : "error: " + a.error().message();
  };
  // The leading comma and blank keep "nonce" from matching inside "cnonce". The 3 counts them and
  // the '=', and the value runs to the next separator with its quotes kept.
  auto field = [](const std::string& a, std::string name) {
    auto i = a.find(", " + name + "=");
    if (i == std::string::npos) return std::string("<none>");
    i += name.size() + 3;
    auto j = a.find(", ", i);
    return a.substr(i, j == std::string::npos ? j : j - i);
  };

  // No algorithm: MD5 and the short form without qop, nc or cnonce.
  std::string a = answer("Digest realm=\"r\", nonce=\"n\"");
  EXPECT_EQ(field(a, "algorithm"), "MD5");
  // With realm "r" the first part hashes "u:r:p" and the last hashes the method and the full
  // target with its query.
  EXPECT_EQ(field(a, "response"), "\"" + H(H("u:r:p") + ":n:" + H("POST:/x?y=1")) + "\"");
  EXPECT_EQ(field(a, "qop"), "<none>");
  EXPECT_EQ(field(a, "nc"), "<none>");
  EXPECT_EQ(field(a, "cnonce"), "<none>");
  EXPECT_EQ(field(a, "opaque"), "<none>");

  // md5-sess: named as received, HA1 folded with nonce and client nonce.
  a = answer("Digest realm=\"r\", nonce=\"n\", algorithm=md5-sess, qop=auth, opaque=\"\"");
  EXPECT_EQ(field(a, "algorithm"), "md5-sess");
  // The plain hash is hashed once more with the server nonce "n" and the client nonce "cn".
  std::string ha1 = H(H("u:r:p") + ":n:cn");
  EXPECT_EQ(field(a, "response"), "\"" + H(ha1 + ":n:00000001:cn:auth:" + H("POST:/x?y=1")) + "\"");
  EXPECT_EQ(field(a, "nc"), "00000001");
  EXPECT_EQ(field(a, "opaque"), "\"\"");

  // auth-int alone hashes the body.
  a = answer("Digest realm=\"r\", nonce=\"n\", qop=\" Auth-Int \"", "body");
  // The option came as " Auth-Int " and is trimmed and put in lower case before it is compared and
  // sent.
  EXPECT_EQ(field(a, "qop"), "auth-int");
  EXPECT_EQ(
      field(a, "response"),
      "\"" + H(H("u:r:p") + ":n:00000001:cn:auth-int:" + H("POST:/x?y=1:" + H("body"))) + "\"");
  // auth is taken although it is listed second.
  EXPECT_EQ(field(answer("Digest realm=\"r\", nonce=\"n\", qop=\"auth-int,auth\""), "qop"), "auth");

  // A realm with a quote and a backslash is escaped.
  a = answer("Digest realm=\"a\\\"b\\\\c\", nonce=\"n\"");
  EXPECT_NE(a.find("realm=\"a\\\"b\\\\c\""), std::string::npos) << a;

  // Fresh client nonces.
  auto c = ParseChallenges({"Digest nonce=n, qop=auth"});
  auto x = DigestAuthorization(c[0], "u", "p", "GET", "/", "", "", 0);
  auto y = DigestAuthorization(c[0], "u", "p", "GET", "/", "", "", 0);
  // 32 hex characters from 16 random bytes, plus the two quotes that field keeps.
  EXPECT_EQ(field(*x, "cnonce").size(), 34u);
  EXPECT_NE(field(*x, "cnonce"), field(*y, "cnonce"));

  i18n::SetLanguage("en");
  EXPECT_EQ(answer("Digest nonce=n, algorithm=SHA-512-256"),
            "error: Digest: algorithm SHA-512-256 is not supported");
  // With no algorithm given MD5 applies, so the missing nonce is the first thing to fail.
  EXPECT_EQ(answer("Digest realm=r"), "error: Digest: the server sent no nonce");
  EXPECT_EQ(answer("Digest nonce=n, qop=\"auth-conf\""),
            "error: Digest: qop auth-conf is not supported");
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::httpauth
