/*
 * Drives the cookie jar through its public calls and checks what it stores, what it sends back and
 * what it leaves on disk. One helper parses a Set-Cookie line and another hands a group of them to
 * SetCookies, so a typical step is a few lines set for a URL followed by the header expected for
 * another. An empty path keeps a jar off the disk; the file tests work in a temporary folder and
 * open the same path again to see what was saved. Steps within a test build on the same jar, so
 * their order matters.
 */
#include "core/cookies/cookies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base/atomicfile.h"
#include "testing/tempdir.h"

namespace corvane::cookies {
namespace {

// Parses one Set-Cookie line. A line that does not parse fails the test and shows its text, but
// the test runs on with a default cookie.
base::SetCookie line(std::string_view text) {
  auto c = base::ParseSetCookie(text);
  EXPECT_TRUE(c) << text;
  return c.value_or(base::SetCookie{});
}

// Hands over all the lines as a single response to url, in the order written.
void set(Jar& jar, std::string_view url, std::initializer_list<std::string_view> lines) {
  std::vector<base::SetCookie> cs;
  for (auto l : lines) cs.push_back(line(l));
  jar.SetCookies(url, cs);
}

TEST(Jar, HostOnlyAndDomainCookies) {
  auto jar = Jar::Open("");
  set(*jar, "http://API.Shop.test:8443/api/users", {"a=1"});
  auto all = jar->All();
  ASSERT_EQ(all.size(), 1u);
  // The host is stored in lower case and without the port 8443.
  EXPECT_EQ(all[0].Domain, "api.shop.test");
  // The line has no Path, so it comes from the request: /api/users is cut at its last slash to
  // /api.
  EXPECT_EQ(all[0].Path, "/api");
  EXPECT_TRUE(all[0].HostOnly);
  EXPECT_EQ(jar->Header("http://api.shop.test/api/x"), "a=1");
  // Without a Domain attribute the cookie belongs to the exact host, so a subdomain gets nothing.
  EXPECT_EQ(jar->Header("http://eu.api.shop.test/api/x"), "");

  set(*jar, "http://api.shop.test/", {"b=2; Domain=.Shop.test"});
  ASSERT_EQ(jar->All().size(), 2u);
  EXPECT_EQ(jar->All()[1].Domain, "shop.test");  // sorted by domain
  EXPECT_FALSE(jar->All()[1].HostOnly);
  EXPECT_EQ(jar->Header("http://eu.shop.test/"), "b=2");
  // myshop.test ends with the text shop.test but is no subdomain of it; a plain suffix comparison
  // would fail here.
  EXPECT_EQ(jar->Header("http://myshop.test/"), "");

  // Foreign and dot-less domains are dropped; localhost names itself.
  set(*jar, "http://api.shop.test/", {"c=3; Domain=other.test", "d=4; Domain=test"});
  EXPECT_EQ(jar->All().size(), 2u);
  set(*jar, "http://localhost/", {"e=5; Domain=localhost"});
  EXPECT_EQ(jar->Header("http://localhost/"), "e=5");

  // An IP domain only for that address; an IP host never matches a parent domain.
  set(*jar, "http://10.0.0.1/", {"f=6; Domain=10.0.0.1"});
  EXPECT_EQ(jar->Header("http://10.0.0.1/"), "f=6");
  set(*jar, "http://1.0.0.1/", {"g=7; Domain=0.0.1"});
  EXPECT_EQ(jar->Header("http://1.0.0.1/"), "");
}

TEST(Jar, DottedHostIsOneDomainEverywhere) {
  // A host written with a leading dot names the same domain for responses, requests, the
  // editor and the file.
  auto jar = Jar::Open("");
  set(*jar, "https://.Example.com/", {"a=1"});
  set(*jar, "https://..example.com/", {"a=2"});
  auto all = jar->All();
  // Name, domain and path agree once the dots are gone, so the second response replaces the first.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Domain, "example.com");
  EXPECT_TRUE(all[0].HostOnly);
  EXPECT_EQ(jar->Header("https://example.com/"), "a=2");
  EXPECT_EQ(jar->Header("https://.example.com/"), "a=2");
  // Neither argument gives a path, yet one cookie remains afterwards: the one stored with path /
  // was replaced, not joined by a second.
  jar->Update({.Name = "a", .Domain = ".example.com"}, {.Name = "a", .Value = "3", .Domain = "example.com", .HostOnly = true});
  ASSERT_EQ(jar->All().size(), 1u);
  EXPECT_EQ(jar->All()[0].Value, "3");
  jar->Delete("..example.com", "", "a");
  EXPECT_TRUE(jar->All().empty());

  corvane::testing::TempDir dir;
  auto path = (dir.path() / "jar.json").string();
  // Written by hand with a dotted, mixed-case domain, a spelling that the Delete below has to
  // match by its plain form.
  ASSERT_TRUE(base::WriteFileAtomic(path, R"([{"name":"b","value":"1","domain":".Example.com","path":"/"}])"));
  auto loaded = Jar::Open(path);
  loaded->Delete("example.com", "", "b");
  EXPECT_TRUE(loaded->All().empty());
}

TEST(Jar, SecureExpiryAndPaths) {
  auto jar = Jar::Open("");
  set(*jar, "http://shop.test/", {"s=1; Secure"});
  // A Secure cookie from a plain http response is refused outright, not just held back when
  // sending.
  EXPECT_TRUE(jar->All().empty());
  set(*jar, "https://shop.test/", {"s=1; Secure"});
  EXPECT_EQ(jar->Header("https://shop.test/"), "s=1");
  // wss counts as secure like https, while ws below is treated like http.
  EXPECT_EQ(jar->Header("wss://shop.test/"), "s=1");
  EXPECT_EQ(jar->Header("http://shop.test/"), "");
  EXPECT_EQ(jar->Header("ws://shop.test/"), "");

  // Max-Age 0 removes; Max-Age wins over Expires.
  set(*jar, "https://shop.test/", {"s=1; Secure; Max-Age=0"});
  EXPECT_TRUE(jar->All().empty());
  set(*jar, "https://shop.test/", {"m=1; Max-Age=3600; Expires=Wed, 21 Oct 2015 07:28:00 GMT"});
  // Expires alone lies in the past and would have dropped the cookie; the hour from Max-Age keeps
  // it.
  ASSERT_EQ(jar->All().size(), 1u);
  set(*jar, "https://shop.test/", {"old=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT"});
  EXPECT_EQ(jar->All().size(), 1u);  // already expired: nothing stored
  // Beyond the nanosecond clock's year 2262: kept, with its own date.
  set(*jar, "https://shop.test/", {"far=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT"});
  ASSERT_EQ(jar->All().size(), 2u);
  for (const auto& c : jar->All()) {
    if (c.Name == "far") {
      EXPECT_EQ(base::FormatRFC3339(c.Expires), "9999-12-31T23:59:59Z");
    }
  }
  // m=1 is still in the jar and shares the header, so only a part of the text is looked for.
  EXPECT_NE(jar->Header("https://shop.test/").find("far=1"), std::string::npos);

  auto paths = Jar::Open("");
  set(*paths, "http://shop.test/", {"p=1; Path=/api", "q=2; Path=/api/"});
  // The path /api/ does not cover a request for /api, which lacks the final slash.
  EXPECT_EQ(paths->Header("http://shop.test/api"), "p=1");
  // q goes first although it was set second, because /api/ is longer than /api.
  EXPECT_EQ(paths->Header("http://shop.test/api/x"), "q=2; p=1");
  EXPECT_EQ(paths->Header("http://shop.test/apix"), "");

  auto order = Jar::Open("");
  set(*order, "http://shop.test/", {"n=root; Path=/", "n=deep; Path=/a/b"});
  // The same name under two paths makes two cookies, and both are sent, the deeper one first.
  EXPECT_EQ(order->Header("http://shop.test/a/b/c"), "n=deep; n=root");
}

TEST(Jar, EditingOperations) {
  auto jar = Jar::Open("");
  jar->Set({.Name = "a", .Value = "1", .Domain = ".Shop.test"});
  jar->Set({.Name = "b", .Value = "2", .Domain = "shop.test"});
  ASSERT_EQ(jar->All().size(), 2u);
  EXPECT_EQ(jar->All()[0].Path, "/");
  // Both paths are / here, so with equal length the header keeps the order in which the cookies
  // were stored.
  EXPECT_EQ(jar->Header("http://shop.test/"), "a=1; b=2");
  // Update moves the cookie to the end even when only the value changed.
  jar->Update({.Name = "a", .Domain = "shop.test"}, {.Name = "a", .Value = "9", .Domain = "shop.test"});
  EXPECT_EQ(jar->Header("http://shop.test/"), "b=2; a=9");
  jar->Set({.Name = "z", .Value = "1", .Domain = "alpha.test"});
  auto all = jar->All();
  EXPECT_EQ(all[0].Domain, "alpha.test");
  // The list sorts by name within a domain, so a precedes b although the header order is now b, a.
  EXPECT_EQ(all[1].Name, "a");
  // The domain matches despite its capitals, and the empty path and name match anything: a and b
  // go, z of alpha.test stays.
  jar->Delete("SHOP.test", "", "");
  EXPECT_EQ(jar->All().size(), 1u);
  jar->Delete("", "", "");
  EXPECT_TRUE(jar->All().empty());

  auto ctx = WithJar(base::Context::Background(), jar);
  EXPECT_EQ(From(ctx), jar);
  EXPECT_EQ(From(base::Context::Background()), nullptr);
}

TEST(Jar, FileSurvivesReloadAndIsPrivate) {
  corvane::testing::TempDir dir;
  // Nothing in the test creates the cookies folder, so the first save has to, with the private
  // mode checked below.
  auto path = (dir.path() / "cookies" / "0123456789abcdef.json").string();
  {
    auto jar = Jar::Open(path);
    set(*jar, "https://api.shop.test/v1/x", {"tok=<a&b>; Secure; HttpOnly; SameSite=Strict; Max-Age=3600",
                                             "plain=1; Domain=shop.test"});
  }
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "cookies").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string text = dir.Read("cookies/0123456789abcdef.json");
  EXPECT_NE(text.find("\"value\": \"\\u003ca\\u0026b\\u003e\""), std::string::npos) << text;
  // The cookie without an expiry still gets the key, with the zero time written out as year 1.
  EXPECT_NE(text.find("\"expires\": \"0001-01-01T00:00:00Z\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"sameSite\": \"Strict\""), std::string::npos);
  // Flags that are false are left out of the file.
  EXPECT_EQ(text.find("\"secure\": false"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));

  auto again = Jar::Open(path);
  auto all = again->All();
  ASSERT_EQ(all.size(), 2u);
  // api.shop.test sorts before shop.test, which puts tok at index 0 and plain at index 1.
  EXPECT_EQ(all[1].Name, "plain");
  EXPECT_EQ(all[0].Value, "<a&b>");
  EXPECT_TRUE(all[0].Secure && all[0].HttpOnly && all[0].HostOnly);
  EXPECT_EQ(again->Header("https://api.shop.test/v1/y"), "tok=<a&b>; plain=1");

  again->Delete("", "", "");
  // Emptying the jar rewrites the file as null; it is neither removed nor left with the old
  // cookies.
  EXPECT_EQ(dir.Read("cookies/0123456789abcdef.json"), "null");
}

TEST(Jar, UndecodableFileIsKeptAside) {
  corvane::testing::TempDir dir;
  auto path = dir.Write("jar.json", "{not json").string();
  auto jar = Jar::Open(path);
  EXPECT_TRUE(jar->All().empty());
  // This saves to jar.json, so the undecodable text survives only if it was moved away beforehand.
  jar->Set({.Name = "a", .Value = "1", .Domain = "shop.test"});
  EXPECT_EQ(dir.Read("jar.json.corrupt"), "{not json");
  EXPECT_EQ(Jar::Open(path)->All().size(), 1u);
  // A missing file is simply an empty jar.
  EXPECT_TRUE(Jar::Open((dir.path() / "none.json").string())->All().empty());
}

TEST(Jar, EncodeFormat) {
  // The last two arguments are nanoseconds and the zone offset in seconds: they come out as .5 and
  // +01:00, with the offset kept and not converted to UTC.
  std::vector<Cookie> one = {{.Name = "n", .Value = "v", .Domain = "d.test", .Path = "/",
                              .Expires = base::Time::Date(2030, 1, 2, 3, 4, 5, 500000000, 3600)}};
  EXPECT_EQ(Encode(one),
            "[\n  {\n    \"name\": \"n\",\n    \"value\": \"v\",\n    \"domain\": \"d.test\",\n    \"path\": \"/\",\n"
            "    \"expires\": \"2030-01-02T03:04:05.5+01:00\"\n  }\n]");
  EXPECT_EQ(Encode({}), "null");
}

}  // namespace
}  // namespace corvane::cookies
