/*
 * Pins down how one Set-Cookie line becomes a SetCookie and how a batch of lines is read. A line
 * that sets all the fields is checked first, then a table varies the date, Max-Age and SameSite,
 * then bad lines are matched with their exact error text. The last step reads several lines at
 * once, where one that fails must leave no entry behind.
 */
#include "core/base/setcookie.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(HTTP, ParseSetCookie) {
  using namespace std::chrono;
  // The leading space and the quotes around the value must not reach the result, while the dot and
  // the letter case of Domain must stay.
  auto c = ParseSetCookie(
      " sid=\"abc\"; Domain=.Example.com; Path=/app; Expires=Wed, 21 Oct 2026 07:28:00 GMT; "
      "Max-Age=3600; Secure; HttpOnly; SameSite=strict; Unknown=x");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->name, "sid");
  EXPECT_EQ(c->value, "abc");
  EXPECT_EQ(c->domain, ".Example.com");
  EXPECT_EQ(c->path, "/app");
  ASSERT_TRUE(c->expires);
  EXPECT_EQ(*c->expires, sys_days(2026y / October / 21) + 7h + 28min);
  EXPECT_EQ(c->maxAge, 3600);
  EXPECT_TRUE(c->secure);
  EXPECT_TRUE(c->httpOnly);
  EXPECT_EQ(c->sameSite, SameSite::Strict);

  // In maxAge, -1 means delete at once and 0 means no usable Max-Age. So "Max-Age=0" and
  // "Max-Age=-5" expect -1, but "Max-Age=05" expects 0, the same as "Max-Age=x".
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
  for (const auto& [line, message] : bad) {
    auto p = ParseSetCookie(line);
    // Stops here if the line parsed, because error() is read next.
    ASSERT_FALSE(p) << line;
    EXPECT_EQ(p.error().message(), message);
  }
  std::vector<std::string> lines{"a=1", "broken", "b=2; Path=/"};
  auto all = ReadSetCookies(lines);
  // "broken" has no '=' and is dropped, so b moves up to index 1; the size is asserted before that
  // index is used.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].name, "b");
  EXPECT_EQ(all[1].path, "/");
}

}  // namespace
}  // namespace corvane::base
