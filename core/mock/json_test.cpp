/*
 * Compares the JSON text of hits and routes with literal strings, so the order of keys counts as
 * well as their values. A hit is built by hand, while the routes come from the shared shop
 * collection. Objects with and without the optional keys are both covered.
 */
#include <gtest/gtest.h>

#include "core/base/json.h"
#include "core/mock/mock.h"
#include "core/mock/testutil.h"

namespace corvane::mock {
namespace {

TEST(JSON, HitLeavesOutEmptyRouteFields) {
  Hit h;
  // The 250'000'000 ns print as ".25", without trailing zeros, and the offset of 3 * 3600 s as
  // "+03:00".
  h.Time = base::Time::Date(2026, 3, 1, 10, 20, 30, 250'000'000, 3 * 3600);
  h.Method = "GET";
  h.Path = "/users/7?x=1";
  h.Status = 404;
  base::JSONWriter w;
  WriteJSON(w, h);
  EXPECT_EQ(w.str(), R"({"time":"2026-03-01T10:20:30.25+03:00","method":"GET","path":"/users/7?x=1","status":404})");
  h.RelPath = "users/get.yaml";
  h.Example = "OK";
  base::JSONWriter w2;
  WriteJSON(w2, h);
  EXPECT_NE(w2.str().find(R"("status":404,"relPath":"users/get.yaml","example":"OK"})"), std::string::npos);
}

TEST(JSON, RouteWithoutItsPattern) {
  auto routes = ShopRoutes();
  const Route* chat = nullptr;
  for (const Route& r : routes) {
    if (r.RelPath == "streams/chat.yaml") chat = &r;
  }
  ASSERT_NE(chat, nullptr);
  base::JSONWriter w;
  WriteJSON(w, *chat);
  // rfind with position 0 can match only at the very start, so this is a prefix check that leaves
  // the rest of the examples open.
  EXPECT_EQ(w.str().rfind(R"({"method":"GET","path":"/chat","relPath":"streams/chat.yaml","name":"Chat","type":"websocket","examples":[{"name":"session")", 0), 0u)
      << w.str();
  base::JSONWriter plain;
  WriteJSON(plain, routes[0]);
  EXPECT_EQ(plain.str().rfind(R"({"method":"GET","path":"/v1/users/me","relPath":"users/me.yaml","name":"Me","examples":[)", 0), 0u)
      << plain.str();
}

}  // namespace
}  // namespace corvane::mock
