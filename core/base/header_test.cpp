/*
 * Checks the canonical name form row by row, then takes one HeaderList through adding, reading,
 * replacing and deleting, each step building on the rows the last one left. Conversion from plain
 * pairs and the token test follow.
 */
#include "core/base/header.h"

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
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

TEST(HTTP, HeaderList) {
  HeaderList h{{"Set-Cookie", "a=1"}, {"content-type", "text/plain"}};
  // Spelled differently from the first row on purpose, so Values and Set have to ignore case to
  // find both.
  h.push_back({"set-cookie", "b=2"});
  h.emplace_back("X-One", "1");
  EXPECT_EQ(h.size(), 4u);
  EXPECT_EQ(h.Get("Content-Type"), "text/plain");
  EXPECT_EQ(h.Values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_FALSE(h.Has("Missing"));
  h.Set("Set-Cookie", "c=3");  // in the first row's place, the others gone
  EXPECT_EQ(h[0], (HeaderRow{"Set-Cookie", "c=3"}));
  EXPECT_EQ(h.size(), 3u);
  h.Del("x-one");
  std::string joined;
  for (const auto& [name, value] : h) joined += name + "=" + value + ";";
  // content-type is still lower-case: the list does not rewrite stored names.
  EXPECT_EQ(joined, "Set-Cookie=c=3;content-type=text/plain;");
  std::vector<std::pair<std::string, std::string>> pairs{{"A", "1"}};
  // Copy initialisation compiles only while the constructor taking a vector of rows is not
  // explicit.
  HeaderList fromPairs = pairs;
  EXPECT_EQ(fromPairs.Get("a"), "1");
  EXPECT_EQ(fromPairs.Records(), (std::vector<Header>{{"A", "1"}}));
  EXPECT_TRUE(IsToken("PATCH"));
  // The length 3 is needed for "G\0T": without it the view would end at the zero and hold the
  // valid token "G".
  for (std::string_view bad : {std::string_view(""), std::string_view("GET /x"), std::string_view("GE\rT"), std::string_view("GET\n"), std::string_view("G\0T", 3)}) EXPECT_FALSE(IsToken(bad)) << bad;
}

}  // namespace
}  // namespace corvane::base
