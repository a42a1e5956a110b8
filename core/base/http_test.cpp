/*
 * Runs tables of inputs through the HTTP helpers and compares what comes back. The two parsers are
 * checked from both sides: lines that must parse, field by field, and malformed ones with the
 * exact error text. ASSERT stands before each read of a parsed result, so a failed parse ends the
 * test instead of having its value read. The input is streamed into the checks to tell which row
 * failed.
 */
#include "core/base/http.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(HTTP, CanonicalHeaderKey) {
  std::pair<std::string, std::string> cases[] = {
      {"x-api-key", "X-Api-Key"},
      {"CONTENT-TYPE", "Content-Type"},
      {"content-md5", "Content-Md5"},
      {"www-authenticate", "Www-Authenticate"},
      {"-x--y-", "-X--Y-"},
      {"x_y", "X_y"},
      {"1a-b", "1a-B"},
      {"bad key", "bad key"},     // non-token byte: as written
      {"ключ-api", "ключ-api"},
      {"", ""},
  };
  // The rows cover raising, lowering, repeated dashes and names that must come back unchanged. The
  // Cyrillic letters are bytes above 0x7F and so count as non-token bytes.
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

TEST(HTTP, StatusText) {
  EXPECT_EQ(StatusText(418), "I'm a teapot");
  EXPECT_EQ(StatusText(425), "Too Early");
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(200), "OK");
  EXPECT_EQ(StatusText(511), "Network Authentication Required");
  // 299 lies in a valid class but has no phrase of its own; no phrase for the class is put in its
  // place.
  EXPECT_EQ(StatusText(299), "");
  EXPECT_EQ(StatusText(-1), "");
}

TEST(HTTP, ParseMediaType) {
  struct Case {
    std::string in, type;
    std::map<std::string, std::string> params;
  } cases[] = {
      {"Application/JSON; charset=UTF-8", "application/json", {{"charset", "UTF-8"}}},
      {"  text/html  ", "text/html", {}},
      {"form-data; name=\"f\"; filename=\"C:\\dir\\a.txt\"", "form-data",
       {{"name", "f"}, {"filename", "C:\\dir\\a.txt"}}},  // unneeded backslashes kept
      {"text/plain; x=\"a\\\"b\"", "text/plain", {{"x", "a\"b"}}},
      {"text/plain;", "text/plain", {}},
      {"text/plain; A=1; a=1", "text/plain", {{"a", "1"}}},  // equal duplicates are fine
      {"attachment; filename*=UTF-8''%D1%91%20x.txt", "attachment", {{"filename", "ё x.txt"}}},
      {"message/external-body; url*0=\"ftp://\"; url*1*=a%2Fb", "message/external-body",
       {{"url", "ftp://a/b"}}},
  };
  // Types and parameter names are expected in lower case, values as written. In filename*, UTF-8''
  // gives the character set and an empty language, and %D1%91 decodes to one letter. The pieces
  // url*0 and url*1* join in order, with a%2Fb decoded to a/b.
  for (const auto& c : cases) {
    auto mt = ParseMediaType(c.in);
    ASSERT_TRUE(mt) << c.in << ": " << mt.error().message();
    EXPECT_EQ(mt->type, c.type) << c.in;
    EXPECT_EQ(mt->params, c.params) << c.in;
  }
  std::pair<std::string, std::string> errors[] = {
      {"", "mime: no media type"},
      {"text/", "mime: expected token after slash"},
      {"text plain", "mime: expected slash after first token"},
      {"text/plain/x", "mime: unexpected content after media subtype"},
      {"text/plain; charset", "mime: invalid media parameter"},
      {"text/plain; x=\"open", "mime: invalid media parameter"},
      {"text/plain; a=1; a=2", "mime: duplicate parameter name"},
  };
  // Repeating a parameter fails only when the values differ: a=1 with a=2 is refused, while A=1
  // with a=1 passes above. A bare trailing semicolon is accepted, but a name without a value is
  // not.
  for (const auto& [in, message] : errors) {
    auto mt = ParseMediaType(in);
    ASSERT_FALSE(mt) << in;
    EXPECT_EQ(mt.error().message(), message) << in;
  }
}

TEST(HTTP, TypeByExtension) {
  EXPECT_EQ(TypeByExtension(".json"), "application/json");
  EXPECT_EQ(TypeByExtension(".PNG"), "image/png");
  EXPECT_EQ(TypeByExtension(".txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".html"), "text/html; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".xml"), "text/xml; charset=utf-8");
  // The three misses end in different places: this one is short enough to be searched for, "json"
  // lacks the dot, and the empty string is turned away before the search.
  EXPECT_EQ(TypeByExtension(".unknownext"), "");
  EXPECT_EQ(TypeByExtension("json"), "");
  EXPECT_EQ(TypeByExtension(""), "");
}

TEST(HTTP, ParseSetCookie) {
  using namespace std::chrono;
  // One line with every attribute: the leading space and the quotes around the value go, the dot
  // before the domain stays, and the unknown attribute is ignored.
  auto c = ParseSetCookie(
      " sid=\"abc\"; Domain=.Example.com; Path=/app; Expires=Wed, 21 Oct 2026 07:28:00 GMT; "
      "Max-Age=3600; Secure; HttpOnly; SameSite=strict; Unknown=x");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->name, "sid");
  EXPECT_EQ(c->value, "abc");
  EXPECT_EQ(c->domain, ".Example.com");
  EXPECT_EQ(c->path, "/app");
  ASSERT_TRUE(c->expires);
  // sys_days counts from midnight UTC, so adding 7h and 28min gives the GMT time in the line.
  EXPECT_EQ(*c->expires, sys_days(2026y / October / 21) + 7h + 28min);
  EXPECT_EQ(c->maxAge, 3600);
  EXPECT_TRUE(c->secure);
  EXPECT_TRUE(c->httpOnly);
  EXPECT_EQ(c->sameSite, SameSite::Strict);

  // maxAge has three meanings in these rows: a positive number is seconds, -1 stands for a Max-Age
  // of zero or less, and 0 means none was given or it was unusable, as with "05" and "x".
  struct Attr {
    std::string line;
    std::optional<sys_seconds> expires;
    int maxAge;
    SameSite sameSite;
  } attrs[] = {
      {"a=b; expires=Sun, 06-Nov-1994 08:49:37 GMT", sys_days(1994y / November / 6) + 8h + 49min + 37s, 0,
       SameSite::Unset},
      {"a=b; expires=Sunday, 06-Nov-94 08:49:37 GMT", sys_days(1994y / November / 6) + 8h + 49min + 37s, 0,
       SameSite::Unset},
      {"a=b; expires=Sun Nov  6 08:49:37 1994", sys_days(1994y / November / 6) + 8h + 49min + 37s, 0,
       SameSite::Unset},
      {"a=b; Expires=Thu, 01-Jan-2037 00:00:00", sys_days(2037y / January / 1), 0, SameSite::Unset},
      {"a=b; Expires=Fri, 31 Feb 2026 00:00:00 GMT", std::nullopt, 0, SameSite::Unset},
      {"a=b; Expires=Fri, 01 Jan 1600 00:00:00 GMT", std::nullopt, 0, SameSite::Unset},
      {"a=b; Expires=Fri, 01 Jan 2026 24:00:00 GMT", std::nullopt, 0, SameSite::Unset},
      {"a=b; Expires=tomorrow", std::nullopt, 0, SameSite::Unset},
      {"a=b; Max-Age=0; SameSite=Lax", std::nullopt, -1, SameSite::Lax},
      {"a=b; Max-Age=-5; SameSite=None", std::nullopt, -1, SameSite::None},
      {"a=b; Max-Age=05; SameSite=weird", std::nullopt, 0, SameSite::Unset},
      {"a=b; Max-Age=x", std::nullopt, 0, SameSite::Unset},
  };
  // The first three rows spell one instant in different date forms, with the year 94 read as 1994.
  // Impossible dates, the year 1600 and hour 24 leave expires unset, yet the cookie itself still
  // parses: a bad attribute does not reject the line.
  for (const auto& a : attrs) {
    auto p = ParseSetCookie(a.line);
    ASSERT_TRUE(p) << a.line;
    EXPECT_EQ(p->expires, a.expires) << a.line;
    EXPECT_EQ(p->maxAge, a.maxAge) << a.line;
    EXPECT_EQ(p->sameSite, a.sameSite) << a.line;
  }

  std::pair<std::string, std::string> bad[] = {
      {"  ", "http: blank cookie"},
      {"novalue", "http: '=' not found in cookie"},
      {"=v", "http: invalid cookie name"},
      {"a b=v", "http: invalid cookie name"},
      {"a=b\\c", "http: invalid cookie value"},
  };
  // Only faults in the name=value part reject a line. The name must be a token, hence the failures
  // for an empty name and for one with a space.
  for (const auto& [line, message] : bad) {
    auto p = ParseSetCookie(line);
    ASSERT_FALSE(p) << line;
    EXPECT_EQ(p.error().message(), message);
  }
  std::vector<std::string> lines{"a=1", "broken", "b=2; Path=/"};
  // "broken" has no '=' and is left out without an error, so b moves up to index 1.
  auto all = ReadSetCookies(lines);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].name, "b");
  EXPECT_EQ(all[1].path, "/");
}

TEST(HTTP, DetectContentType) {
  using namespace std::string_literals;
  // The s suffix keeps zero bytes: without it the wasm row would end at its first byte and be
  // empty. The MP4 literal is split after \x18 because the f of ftyp would be read as another
  // hexadecimal digit.
  std::pair<std::string, std::string> cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"{\"a\": 1}", "text/plain; charset=utf-8"},
      {"Привет", "text/plain; charset=utf-8"},
      {"  <!doctype html><p>", "text/html; charset=utf-8"},
      {"<HtMl><b>", "text/html; charset=utf-8"},
      {"<htmlx>", "text/plain; charset=utf-8"},
      {"\n<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.4", "application/pdf"},
      {"\xEF\xBB\xBFtext", "text/plain; charset=utf-8"},
      {"\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"},
      {"GIF89a...", "image/gif"},
      {"\x89PNG\r\n\x1A\n...", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom"s, "video/mp4"},
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"PK\x03\x04rest"s, "application/zip"},
      {"\x00\x61\x73\x6D\x01"s, "application/wasm"},
      {"\x01\x02\x03"s, "application/octet-stream"},
      {std::string(600, 'a') + "\x01", "text/plain; charset=utf-8"},  // only 512 bytes looked at
  };
  // "<htmlx>" stays plain text because the tag name has to end after html. In the MP4 row 0x18 is
  // 24, the length of the whole sample. The last row has its control byte at offset 600, past the
  // part examined, while the three control bytes before it make binary data.
  for (const auto& [data, want] : cases) EXPECT_EQ(DetectContentType(data), want) << data;
}

}  // namespace
}  // namespace corvane::base
