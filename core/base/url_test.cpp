#include "core/base/url.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(URL, ParseFields) {
  struct Case {
    std::string in;
    std::string scheme, opaque, user, host, path, rawPath, rawQuery, fragment;
    bool forceQuery;
    std::string back;  // String(); "=" means unchanged
  } cases[] = {
      {"http://www.example.com", "http", "", "", "www.example.com", "", "", "", "", false, "="},
      {"HTTP://User:Pa%3Ass@Example.com:8080/a%2Fb/c?q=1&r#frag", "http", "", "User:Pa%3Ass",
       "Example.com:8080", "/a/b/c", "/a%2Fb/c", "q=1&r", "frag", false,
       "http://User:Pa%3Ass@Example.com:8080/a%2Fb/c?q=1&r#frag"},
      {"mailto:someone@example.com", "mailto", "someone@example.com", "", "", "", "", "", "", false, "="},
      {"http://h/p?", "http", "", "", "h", "/p", "", "", "", true, "="},
      {"http://h/ё x", "http", "", "", "h", "/ё x", "/ё x", "", "", false, "http://h/%D1%91%20x"},
      {"http://h/#a%20b", "http", "", "", "h", "/", "", "", "a b", false, "="},
      {"/rel/path?x=1", "", "", "", "", "/rel/path", "", "x=1", "", false, "="},
      {"rel/path", "", "", "", "", "rel/path", "", "", "", false, "="},
      {"http:///p", "http", "", "", "", "/p", "", "", "", false, "="},
      {"file:/etc/hosts", "file", "", "", "", "/etc/hosts", "", "", "", false, "="},
      {"http://[fe80::1%25en0]:8080/", "http", "", "", "[fe80::1%en0]:8080", "/", "", "", "", false, "="},
      {"http://user@h/", "http", "", "user", "h", "/", "", "", "", false, "="},
      {"*", "", "", "", "", "*", "", "", "", false, "="},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u) << c.in << ": " << u.error().message();
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->opaque, c.opaque) << c.in;
    EXPECT_EQ(u->user ? u->user->String() : "", c.user) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    EXPECT_EQ(u->rawPath, c.rawPath) << c.in;
    EXPECT_EQ(u->rawQuery, c.rawQuery) << c.in;
    EXPECT_EQ(u->fragment, c.fragment) << c.in;
    EXPECT_EQ(u->forceQuery, c.forceQuery) << c.in;
    EXPECT_EQ(u->String(), c.back == "=" ? c.in : c.back) << c.in;
  }
}

TEST(URL, ParseErrors) {
  struct Case {
    std::string in, message;
  } cases[] = {
      {"http://host:port/", R"(parse "http://host:port/": invalid port ":port" after host)"},
      {"http://a b.com/", R"(parse "http://a b.com/": invalid character " " in host name)"},
      {"http://x/\n", R"(parse "http://x/\n": net/url: invalid control character in URL)"},
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      {"1a:b/c", R"(parse "1a:b/c": first path segment in URL cannot contain colon)"},
      {"http://x/%zz", R"(parse "http://x/%zz": invalid URL escape "%zz")"},
      {"http://x/a%4", R"(parse "http://x/a%4": invalid URL escape "%4")"},
      {"http://[::1/", R"(parse "http://[::1/": missing ']' in host)"},
      {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"http://a<b@h/", R"(parse "http://a<b@h/": net/url: invalid userinfo)"},
      {"http://h/#%zz", R"(parse "http://h/#%zz": invalid URL escape "%zz")"},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_FALSE(u) << c.in;
    EXPECT_EQ(u.error().message(), c.message);
    EXPECT_TRUE(u.error().Is(ErrorKind::InvalidInput));
  }
}

TEST(URL, HostPortRedactedRequestURI) {
  struct Case {
    std::string in, hostname, port, redacted, requestURI;
  } cases[] = {
      {"http://[::1]:8080/x", "::1", "8080", "http://[::1]:8080/x", "/x"},
      {"http://[::1]/", "::1", "", "http://[::1]/", "/"},
      {"https://user:secret@Example.com:443/p?q=1", "Example.com", "443",
       "https://user:xxxxx@Example.com:443/p?q=1", "/p?q=1"},
      {"https://user:@h", "h", "", "https://user:xxxxx@h", "/"},
      {"https://user@h/a%2Fb", "h", "", "https://user@h/a%2Fb", "/a%2Fb"},
      {"http://h:/", "h", "", "http://h:/", "/"},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u) << c.in;
    EXPECT_EQ(u->Hostname(), c.hostname) << c.in;
    EXPECT_EQ(u->Port(), c.port) << c.in;
    EXPECT_EQ(u->Redacted(), c.redacted) << c.in;
    EXPECT_EQ(u->RequestURI(), c.requestURI) << c.in;
  }
  auto userPass = ParseURL("http://a%40b:p%3Aw@h/");
  ASSERT_TRUE(userPass);
  EXPECT_EQ(userPass->user->username, "a@b");
  EXPECT_EQ(userPass->user->password, "p:w");
}

TEST(URL, ParseRequestURI) {
  auto ok = ParseRequestURI("/a/b?x=1");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->path, "/a/b");
  EXPECT_EQ(ok->rawQuery, "x=1");
  auto frag = ParseRequestURI("/a#b");  // no fragment in a request target
  ASSERT_TRUE(frag);
  EXPECT_EQ(frag->path, "/a#b");
  EXPECT_FALSE(ParseRequestURI("foo"));
  EXPECT_FALSE(ParseRequestURI(""));
}

TEST(URL, ResolveReference) {
  // RFC 3986 section 5.4, normal and abnormal examples.
  auto base = ParseURL("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  std::pair<std::string, std::string> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"https://other/x/../y", "https://other/y"},
  };
  for (const auto& [ref, want] : cases) {
    auto r = base->Parse(ref);
    ASSERT_TRUE(r) << ref;
    EXPECT_EQ(r->String(), want) << ref;
  }
  auto opaqueBase = ParseURL("mailto:x@y");
  ASSERT_TRUE(opaqueBase);
  EXPECT_EQ(opaqueBase->Parse("?subject=hi")->String(), "mailto:x@y?subject=hi");
}

TEST(URL, Escaping) {
  EXPECT_EQ(QueryUnescapeLoose("a%20b+c"), "a b c");
  EXPECT_EQ(QueryUnescapeLoose("100%"), "100%");
  EXPECT_EQ(PercentEncode("a b+~-._/é"), "a%20b%2B~-._%2F%C3%A9");
  for (std::string_view ip : {"127.0.0.1", "::1", "[::1]", "fe80::1"}) EXPECT_TRUE(IsIPLiteral(ip)) << ip;
  for (std::string_view name : {"localhost", "1.2.3", "example.com", "", "[x]"}) EXPECT_FALSE(IsIPLiteral(name)) << name;
  // The Host header leaves off the scheme's default port only.
  for (auto [url, host] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"http://h:80/", "h"}, {"https://h:443/", "h"}, {"https://h:80/", "h:80"}, {"http://[::1]:80/", "[::1]"},
           {"ws://h:80", "h"}, {"wss://h:443", "h"}, {"http://h:8080", "h:8080"}, {"http://h", "h"}}) {
    EXPECT_EQ(ParseURL(url)->HostHeader(), host) << url;
  }
  EXPECT_EQ(QueryEscape("a b&c"), "a+b%26c");
  EXPECT_EQ(QueryEscape("AZaz09-_.~/?=ё"), "AZaz09-_.~%2F%3F%3D%D1%91");
  EXPECT_EQ(PathEscape("$&+:=@"), "$&+:=@");
  EXPECT_EQ(PathEscape("a b/c;d,e?f!"), "a%20b%2Fc%3Bd%2Ce%3Ff%21");
  EXPECT_EQ(QueryUnescape("a+b%26c%d1%91").value(), "a b&cё");
  EXPECT_EQ(PathUnescape("a+b%2F").value(), "a+b/");
  EXPECT_EQ(QueryUnescape("%zz").error().message(), R"(invalid URL escape "%zz")");
  EXPECT_EQ(QueryUnescape("x%4").error().message(), R"(invalid URL escape "%4")");
  EXPECT_FALSE(QueryUnescape("%"));
}

TEST(URL, QueryValues) {
  std::optional<Error> err;
  Values v = ParseQuery("b=2&a=1&a=3&&x;y=1&c&bad=%zz&d=%20+", &err);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "invalid semicolon separator in query");
  ASSERT_EQ(v.entries().size(), 4u);
  EXPECT_EQ(v.entries()[0].first, "b");  // order of first appearance
  EXPECT_EQ(*v.Find("a"), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(v.Has("c"));
  EXPECT_EQ(v.Get("c"), "");
  EXPECT_EQ(v.Get("d"), "  ");
  EXPECT_FALSE(v.Has("bad"));
  EXPECT_EQ(v.Encode(), "a=1&a=3&b=2&c=&d=++");
  v.Set("a", "x y");
  v.Del("b");
  v.Add("e", "&");
  EXPECT_EQ(v.Encode(), "a=x+y&c=&d=++&e=%26");
  // After a removal the keys behind it are still found, and a key added again goes last.
  v.Del("a");
  v.Add("e", "2");
  v.Add("a", "again");
  EXPECT_EQ(*v.Find("e"), (std::vector<std::string>{"&", "2"}));
  EXPECT_EQ(v.entries().back().first, "a");
  EXPECT_EQ(v, ParseQuery("c=&d=++&e=%26&e=2&a=again"));
  // Many distinct keys: each is found, in order of first appearance.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += (i ? "&k" : "k") + std::to_string(i) + "=" + std::to_string(i);
  Values big = ParseQuery(many + "&k42=again");
  ASSERT_EQ(big.entries().size(), 5000u);
  EXPECT_EQ(big.entries()[4999].first, "k4999");
  EXPECT_EQ(*big.Find("k42"), (std::vector<std::string>{"42", "again"}));
  EXPECT_EQ(Values().Encode(), "");
  EXPECT_EQ(ParseURL("http://h/?k=v&k=w")->Query().Get("k"), "v");
}

}  // namespace
}  // namespace corvane::base
