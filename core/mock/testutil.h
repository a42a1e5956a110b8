#pragma once
// The hand-written collection that the mock tests serve.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collection/collection.h"
#include "core/mock/mock.h"

namespace corvane::mock {

inline collection::Collection LoadShop() {
  auto c = collection::Load(CORVANE_MOCK_TESTDATA "/shop");
  EXPECT_TRUE(c) << (c ? "" : c.error().message());
  EXPECT_TRUE(c->Problems.empty());
  return c ? *c : collection::Collection{};
}

// The collection variables as the scope of every request; seen collects the asked paths.
inline VarsFor ShopVars(const collection::Collection& c, std::vector<std::string>& seen) {
  auto vars = std::make_shared<vars::Map>();
  for (const auto& v : c.Variables) (*vars)[v.Name] = v.Value;
  return [vars, &seen](const collection::Request& r) {
    seen.push_back(r.RelPath);
    return vars::Scope{vars.get()};
  };
}

inline std::vector<Route> ShopRoutes() {
  static const collection::Collection col = LoadShop();
  static std::vector<std::string> seen;
  return RoutesWith(col, ShopVars(col, seen));
}

}  // namespace corvane::mock
