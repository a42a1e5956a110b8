/*
 * Tests OAuth 1.0a signing at three levels: the base string, the signed pairs and their place in
 * the request. Published examples fix the base string and an HMAC-SHA1 signature. Where a
 * signature has to be rechecked, the last pair is dropped and the base string is rebuilt from the
 * rest. Nonce and timestamp are set wherever exact output is compared, because a value left empty
 * or zero would change from call to call.
 */
#include <gtest/gtest.h>

#include "core/base/base64.h"
#include "core/httpauth/httpauth.h"
#include "core/httpauth/internal.h"
#include "core/i18n/i18n.h"
#include "testing/keys.h"

namespace corvane::httpauth {
namespace {

// Fills the parts directly instead of parsing a URL, so upper-case hosts, default ports and empty
// paths reach the code under test as written.
base::URL url(std::string scheme, std::string host, std::string path, std::string query = "") {
  base::URL u;
  u.scheme = scheme;
  u.host = host;
  u.path = path;
  u.rawQuery = query;
  return u;
}

// Gives the first match. The marker for a missing name tells it apart from a pair with an empty
// value.
std::string value(const Pairs& p, std::string_view name) {
  for (const auto& x : p) {
    if (x.Name == name) return x.Value;
  }
  return "<none>";
}

// Switches the messages to English for one test. The destructor sets ru again even when a failed
// ASSERT leaves the test early.
struct English {
  English() { i18n::SetLanguage("en"); }
  ~English() { i18n::SetLanguage("ru"); }
};

// RFC 5849 section 1.2: the request for the protected resource.
TEST(OAuth1, RFC5849Section1_2) {
  // These are the inputs of the published example. The version stays unset, so no oauth_version
  // pair appears and the signature can match.
  OAuth1Params p;
  p.ConsumerKey = "dpf43f3p2l4k3l03";
  p.ConsumerSecret = "kd24iq12o263ja94";
  p.Token = "nnpp935s01sl7vtp";
  p.TokenSecret = "pfsferu6ol9j7j98";
  p.Nonce = "chapoH";
  p.Timestamp = 137131202;
  auto pairs = OAuth1Sign(
      "GET", url("http", "photos.example.net", "/photos", "file=vacation.jpg&size=original"),
      nullptr, p);
  ASSERT_TRUE(pairs) << pairs.error().message();
  // The base64 signature contains / and =, which must appear as %2F and %3D inside the quotes. The
  // realm leads the list although it was not signed.
  EXPECT_EQ(OAuth1Header(*pairs, "Photos"),
            "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
            "oauth_nonce=\"chapoH\", oauth_signature_method=\"HMAC-SHA1\", "
            "oauth_timestamp=\"137131202\", oauth_token=\"nnpp935s01sl7vtp\", "
            "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\"");
}

// RFC 5849 section 3.4.1.1: the signature base string with query, body and protocol pairs.
TEST(OAuth1, RFC5849Section3_4_1_1) {
  // The body repeats the name a3 from the query and has an empty c2, so duplicates and empty
  // values are both covered.
  Form form = {{"c2", {""}}, {"a3", {"2 q"}}};
  Pairs pairs = {{"oauth_consumer_key", "9djdj82h48djs9d2"},
                 {"oauth_token", "kkg2d1bg8f75shh5"},
                 {"oauth_signature_method", "HMAC-SHA1"},
                 {"oauth_timestamp", "137131201"},
                 {"oauth_nonce", "7d8f3e4a"}};
  // In the sorted list a3=2%20q comes before a3=a, and c%40 before c2, since '%' sorts below '2'.
  // The lower-case method must come out as POST.
  EXPECT_EQ(OAuth1BaseString(
                "post", url("http", "example.com", "/request", "b5=%3D%253D&a3=a&c%40=&a2=r%20b"),
                &form, pairs),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
            "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_"
            "nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%"
            "26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1, MethodsAndPairs) {
  OAuth1Params p;
  p.ConsumerKey = "ck";
  p.ConsumerSecret = "cs";
  p.TokenSecret = "ts";
  p.Nonce = "n";
  p.Timestamp = 1;
  p.Version = "1.0";
  // Spaces and lower case must be accepted, and the clean upper-case name must be what is signed
  // and sent.
  p.SignatureMethod = "  hmac-sha256 ";
  auto s = OAuth1Sign("GET", url("http", "example.com", "/", "a=1"), nullptr, p);
  ASSERT_TRUE(s);
  std::vector<std::string> names;
  for (const auto& x : *s) names.push_back(x.Name);
  // No token: no oauth_token; version present; signature last.
  EXPECT_EQ(names,
            (std::vector<std::string>{"oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                                      "oauth_timestamp", "oauth_version", "oauth_signature"}));
  EXPECT_EQ(value(*s, "oauth_signature_method"), "HMAC-SHA256");
  // openssl dgst -sha256 -hmac 'cs&ts' over the base string below.
  Pairs unsignedPairs(s->begin(), s->end() - 1);
  EXPECT_EQ(OAuth1BaseString("GET", url("http", "example.com", "/", "a=1"), nullptr, unsignedPairs),
            "GET&http%3A%2F%2Fexample.com%2F&a%3D1%26oauth_consumer_key%3Dck%26oauth_nonce%3Dn%"
            "26oauth_signature_method%3DHMAC-SHA256%26oauth_timestamp%3D1%26oauth_version%3D1.0");
  // This value was computed outside the code, so it checks key, hash and base64 together, not just
  // agreement with the code itself.
  EXPECT_EQ(value(*s, "oauth_signature"), "cgH6Ewlnr3ce+cN+p+RrqvcAPH/bLm4pyn/elwiwim0=");

  // An empty method falls back to HMAC-SHA1, and the pairs must name the method actually used.
  p.SignatureMethod = "";
  s = OAuth1Sign("GET", url("http", "example.com", "/"), nullptr, p);
  ASSERT_TRUE(s);
  EXPECT_EQ(value(*s, "oauth_signature_method"), "HMAC-SHA1");

  p.SignatureMethod = "PLAINTEXT";
  s = OAuth1Sign("GET", url("http", "example.com", "/"), nullptr, p);
  ASSERT_TRUE(s);
  // The PLAINTEXT signature is the joined key itself. Its pair holds the raw cs&ts, and only the
  // header escapes the '&' to %26.
  EXPECT_EQ(value(*s, "oauth_signature"), "cs&ts");
  EXPECT_NE(OAuth1Header(*s, "").find("oauth_signature=\"cs%26ts\""), std::string::npos);
  p.TokenSecret = "";
  s = OAuth1Sign("GET", url("http", "example.com", "/"), nullptr, p);
  // The separator remains when the token secret is empty.
  EXPECT_EQ(value(*s, "oauth_signature"), "cs&");

  // Fresh nonce and clock when not fixed.
  p.Nonce = "";
  p.Timestamp = 0;
  auto a = OAuth1Sign("GET", url("http", "example.com", "/"), nullptr, p);
  auto b = OAuth1Sign("GET", url("http", "example.com", "/"), nullptr, p);
  // 16 random bytes make 32 hex digits.
  EXPECT_EQ(value(*a, "oauth_nonce").size(), 32u);
  EXPECT_NE(value(*a, "oauth_nonce"), value(*b, "oauth_nonce"));
  // A lower bound in place of an exact value, since the real clock is used; it still catches a
  // timestamp left at 0 or counted from the wrong start.
  EXPECT_GT(std::stoll(value(*a, "oauth_timestamp")), 1700000000);
}

TEST(OAuth1, BaseStringRules) {
  Pairs none;
  // The same name and value come once from the body and once, as a+b, from the query. Both must
  // become a%20b and both must stay in the list, while flag without '=' is signed as an empty
  // value.
  Form form = {{"q", {"a b"}}};
  // Query and body values decode alike; equal names sort by value.
  EXPECT_EQ(OAuth1BaseString("GET", url("http", "h", "/p", "q=a+b&q=a&flag"), &form, none),
            "GET&http%3A%2F%2Fh%2Fp&flag%3D%26q%3Da%26q%3Da%2520b%26q%3Da%2520b");
  // Port 443 is dropped for https but kept for http, and :8443 survives because only the exact
  // default is cut. Without parameters the base string ends in '&'.
  struct {
    const char* scheme;
    const char* host;
    const char* want;
  } hosts[] = {{"https", "Api.Example.COM:443", "GET&https%3A%2F%2Fapi.example.com%2F&"},
               {"http", "Api.Example.COM:443", "GET&http%3A%2F%2Fapi.example.com%3A443%2F&"},
               {"http", "h:80", "GET&http%3A%2F%2Fh%2F&"},
               {"HTTPS", "h:8443", "GET&https%3A%2F%2Fh%3A8443%2F&"}};
  for (const auto& c : hosts) {
    EXPECT_EQ(OAuth1BaseString("get", url(c.scheme, c.host, ""), nullptr, none), c.want);
  }
  // The realm is percent-encoded like the other values, so a space in it becomes %20.
  EXPECT_EQ(OAuth1Header({{"a", "b"}}, "Photo Album"), "OAuth realm=\"Photo%20Album\", a=\"b\"");
}

TEST(OAuth1, RSASHA1VerifiesWithOpenSSL) {
  // The two PEM forms take different branches of the key reader: the traditional one is read as
  // PKCS#1, the other falls through to PKCS#8.
  for (auto form : {testing::KeyForm::Traditional, testing::KeyForm::PKCS8}) {
    std::string pem = testing::MakeKeyPEM(testing::KeyType::RSA2048, form);
    OAuth1Params p;
    p.ConsumerKey = "ck";
    // Blank space around the key, as left by pasting, must not stop it from being read.
    p.ConsumerSecret = "\n  " + pem + "  \n";
    p.SignatureMethod = "RSA-SHA1";
    p.Nonce = "n";
    p.Timestamp = 5;
    base::URL u = url("https", "h", "/r", "x=1");
    auto s = OAuth1Sign("POST", u, nullptr, p);
    ASSERT_TRUE(s) << s.error().message();
    // Everything but the signature; the base string rebuilt from these pairs must be the one that
    // was signed.
    Pairs unsignedPairs(s->begin(), s->end() - 1);
    std::string sig = value(*s, "oauth_signature");
    // Standard base64 with its fill.
    ASSERT_EQ(sig.size(), 344u);
    // A 2048-bit key signs to 256 bytes. That is 85 groups of three and one byte over, hence 344
    // characters ending in two fill signs.
    EXPECT_EQ(sig.substr(342), "==");
    auto raw = base::Base64Decode(sig);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(testing::VerifySignature(
        pem, "SHA1", "pkcs1", OAuth1BaseString("POST", u, nullptr, unsignedPairs), *raw));
  }
}

TEST(OAuth1, Errors) {
  English en;
  // The first row has two faults, an empty key and an unknown method, and shows that the key is
  // checked first. The P-256 rows differ by format: in PKCS#8 it parses and fails the RSA check,
  // while the traditional form fails to parse.
  struct {
    std::string key, method, secret, want;
  } cases[] = {
      {"", "bogus", "", "OAuth 1.0: Consumer Key is not set"},
      {"ck", " Bogus ", "", "OAuth 1.0: unknown signature method \" Bogus \""},
      {"ck", "rsa-sha1", "not a key",
       "OAuth 1.0: for RSA-SHA1 put a PEM private key into Consumer Secret"},
      {"ck", "RSA-SHA1", testing::MakeKeyPEM(testing::KeyType::P256, testing::KeyForm::PKCS8),
       "OAuth 1.0: RSA-SHA1 needs an RSA key"},
      {"ck", "RSA-SHA1", testing::MakeKeyPEM(testing::KeyType::P256, testing::KeyForm::Traditional),
       "OAuth 1.0: private key: "},
  };
  for (const auto& c : cases) {
    OAuth1Params p;
    p.ConsumerKey = c.key;
    p.SignatureMethod = c.method;
    p.ConsumerSecret = c.secret;
    auto s = OAuth1Sign("GET", url("http", "h", "/"), nullptr, p);
    ASSERT_FALSE(s) << c.want;
    // Only the start is compared, because a wrapped parser error may follow it.
    EXPECT_EQ(s.error().message().substr(0, c.want.size()), c.want);
    // An expected text that ends in a colon stands for a wrapped error, which must carry its cause
    // and add some text of its own.
    if (c.want.ends_with(": ")) {
      EXPECT_NE(s.error().cause(), nullptr);
      EXPECT_GT(s.error().message().size(), c.want.size());
    }
  }
}

// PLAINTEXT does not depend on URL or body, so one fixed tail can be expected in each place the
// pairs may go.
TEST(OAuth1, Placement) {
  English en;
  OAuth1Params p;
  p.ConsumerKey = "ck";
  p.ConsumerSecret = "cs";
  p.TokenSecret = "t s";
  p.SignatureMethod = "PLAINTEXT";
  p.Nonce = "n";
  p.Timestamp = 1;
  p.Realm = "R";
  // The secret "t s" is first encoded inside the key to t%20s. As a query value the key cs&t%20s
  // is escaped again, which gives cs%26t%2520s.
  const std::string tail =
      "oauth_consumer_key=ck&oauth_nonce=n&oauth_signature_method=PLAINTEXT&oauth_timestamp=1&"
      "oauth_signature=cs%26t%2520s";
  // The lower-case header name shows that the lookup ignores case, and the old Authorization value
  // shows whether a mode replaces that header or leaves it.
  auto request = [](std::string contentType, std::string query = "") {
    Request r;
    r.Method = "POST";
    r.Url = url("https", "h", "/p", query);
    r.Host = "h";
    if (!contentType.empty()) r.Header.push_back({"content-type", contentType});
    r.Header.push_back({"Authorization", "old"});
    return r;
  };

  Request r = request("application/json");
  std::string body = "{\"a\":1}";
  auto st = SignOAuth1(r, body, p, "body");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "OAuth 1.0: parameters can go into the body only for a form-urlencoded body");
  // A refused request must keep its body as it was.
  EXPECT_EQ(body, "{\"a\":1}");

  // Upper-case letters and a charset parameter must not stop the body from counting as a form.
  r = request("Application/X-WWW-Form-Urlencoded; charset=utf-8");
  body = "a=1";
  ASSERT_TRUE(SignOAuth1(r, body, p, "body"));
  EXPECT_EQ(body, "a=1&" + tail);
  // In body mode the existing Authorization header stays untouched.
  EXPECT_EQ(*findHeader(r.Header, "Authorization"), "old");

  r = request("");
  body = "";
  ASSERT_TRUE(SignOAuth1(r, body, p, "query"));
  // With an empty query the pairs must start without a leading '&'; the next case has one after
  // x=1.
  EXPECT_EQ(r.Url.rawQuery, tail);
  r = request("", "x=1");
  ASSERT_TRUE(SignOAuth1(r, body, p, "query"));
  EXPECT_EQ(r.Url.rawQuery, "x=1&" + tail);

  r = request("text/plain");
  // A target that is neither body nor query puts the pairs in the header.
  ASSERT_TRUE(SignOAuth1(r, body, p, "anything"));
  EXPECT_EQ(*findHeader(r.Header, "Authorization"),
            OAuth1Header(*OAuth1Sign("POST", r.Url, nullptr, p), "R"));
  // Still two entries: the old Authorization value was replaced, not joined by a second one.
  EXPECT_EQ(r.Header.size(), 2u);

  // A form body joins the signature; another body does not.
  p.SignatureMethod = "HMAC-SHA1";
  // The decoded value that the body a=1+2 must give; if the plus sign stayed as it is, the
  // signatures would differ.
  Form form = {{"a", {"1 2"}}};
  auto withForm = OAuth1Sign("POST", r.Url, &form, p);
  auto without = OAuth1Sign("POST", r.Url, nullptr, p);
  // Each content type is paired with the signature it must lead to, for one and the same body.
  for (auto [ct, want] : {std::pair{"application/x-www-form-urlencoded", &*withForm},
                          std::pair{"text/plain", &*without}}) {
    r = request(ct);
    body = "a=1+2";
    ASSERT_TRUE(SignOAuth1(r, body, p, "header"));
    EXPECT_EQ(*findHeader(r.Header, "Authorization"), OAuth1Header(*want, "R")) << ct;
  }
  // Shows that the form does change the signature; if both were equal, the loop above would prove
  // nothing.
  EXPECT_NE(OAuth1Header(*withForm, ""), OAuth1Header(*without, ""));
}

}  // namespace
}  // namespace corvane::httpauth
