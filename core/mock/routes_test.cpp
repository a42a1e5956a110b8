/*
 * Checks the way from a request address to a route in three stages. The first test reduces
 * addresses to paths, the second compiles paths and tries them on sample request paths, and the
 * third builds the whole route list of the shop collection. The first two are tables in which each
 * row is one case, so a new rule needs only a new row.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "core/mock/internal.h"
#include "core/mock/testutil.h"

namespace corvane::mock {
namespace {

TEST(PathOf, LeadingPlaceholderHostAndQuery) {
  vars::Map vars{{"baseUrl", "https://api.test/v1"}, {"root", "/base"}, {"host", "api.test"}};
  vars::Scope scope{&vars};
  struct Case {
    std::string url, want;
  } cases[] = {
      {"{{baseUrl}}/users/{{id}}?x=1", "/v1/users/{{id}}"},
      {"{{ baseUrl }}/users", "/v1/users"},
      {"{{unknown}}/users/{{id}}", "/users/{{id}}"},
      {"{{root}}/x", "/base/x"},
      {"{{host}}/x", "/api.test/x"},  // no scheme: the resolved host stays part of the path
      {"/a/{{baseUrl}}", "/a/{{baseUrl}}"},  // only a leading placeholder is resolved
      {"https://example.test", "/"},
      {"https://example.test?q=1", "/"},
      {"http://h:8080/p/q", "/p/q"},
      {"users", "/users"},
      {"", "/"},
  };
  // The address is printed on failure, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(pathOf(c.url, scope), c.want) << c.url;
}

// Each row gives paths that must match and near misses. The misses show that a wildcard needs at
// least one character and stays within one segment, that letter case counts, and that "." and "+"
// stand for themselves. The last row holds a byte that is not valid UTF-8.
TEST(Compile, PatternsMatchWholeSegments) {
  struct Case {
    std::string path, shown;
    int wild;
    std::vector<std::string> match, miss;
  } cases[] = {
      {"/users/{{id}}", "/users/{id}", 1, {"/users/7", "/users/7/", "/users/me"}, {"/users", "/users/", "/users/7/x", "/Users/7"}},
      {"/items/:id/", "/items/:id/", 1, {"/items/7/", "/items/7//"}, {"/items/7", "/items//"}},
      {"/files/:file.json", "/files/:file.json", 1, {"/files/a.json"}, {"/files/a.jsonx", "/files/a"}},
      {"/a.b+c(d)", "/a.b+c(d)", 0, {"/a.b+c(d)", "/a.b+c(d)/"}, {"/aXb+c(d)", "/a.bbc(d)"}},
      {"/{{a}}/:b/{{c}}", "/{a}/:b/{c}", 3, {"/1/2/3"}, {"/1/2", "/1//3"}},
      {"/x/{{ spaced }}", "/x/{spaced}", 1, {"/x/y"}, {}},
      {"/caf\xc3\xa9/\xff", "/caf\xc3\xa9/\xff", 0, {"/caf\xc3\xa9/\xff"}, {"/cafe/\xff"}},
  };
  for (const auto& c : cases) {
    Pattern p = compile(c.path);
    // Stops the test here, because the loops below dereference the pointer.
    ASSERT_TRUE(p.re) << c.path;
    EXPECT_EQ(p.Path, c.shown);
    EXPECT_EQ(p.wild, c.wild) << c.path;
    for (const auto& m : c.match) EXPECT_TRUE(RE2::FullMatch(m, *p.re)) << c.path << " ~ " << m;
    for (const auto& m : c.miss) EXPECT_FALSE(RE2::FullMatch(m, *p.re)) << c.path << " !~ " << m;
  }
}

TEST(RoutesWith, DisplayOrderThenFewestWildcards) {
  auto col = LoadShop();
  std::vector<std::string> seen;
  // The callback from ShopVars notes its calls in seen, which is counted at the end.
  auto routes = RoutesWith(col, ShopVars(col, seen));
  std::vector<std::string> got;
  // The type comes last, so an entry for a route without one ends in a space.
  for (const Route& r : routes) got.push_back(r.Method + " " + r.Path + " " + r.RelPath + " " + r.Type);
  // users/ comes first by its seq; get-user.yaml stands before me.yaml there but has a
  // wildcard, so it moves behind every route without one. grpc.yaml gives no route.
  std::vector<std::string> want = {
      "GET /v1/users/me users/me.yaml ",
      "POST /v1/users users/create-user.yaml ",
      "POST /graphql graphql.yaml ",
      "GET /bad media/bad-status.yaml ",
      "GET /data media/data.yaml ",
      "GET /logo.png media/logo.yaml ",
      "GET /page media/page.yaml ",
      "GET /v1/ticks streams/ticks.yaml ",
      "GET /long streams/long.yaml ",
      "GET /chat streams/chat.yaml websocket",
      "GET /talk streams/talk.yaml websocket",
      "GET /v1/users/{id} users/get-user.yaml ",
      "GET /items/:id/ items.yaml ",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(seen.size(), 13u);  // the scope is asked for once per route
  // The examples are the snapshot's own, not copies.
  auto me = col.FindRequest("users/me.yaml").Request;
  // Compares addresses, not contents: equal copies would fail. Index 0 is users/me.yaml, as the
  // list above has established.
  EXPECT_EQ(routes[0].Examples.get(), &me->Examples);
}

}  // namespace
}  // namespace corvane::mock
