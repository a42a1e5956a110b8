/*
 * Gives tests a context, a Git and an opened Repo as plain values, recording a test failure if git
 * or the repository cannot be had.
 */
#pragma once
// Helpers shared by the package's tests.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/base/context.h"
#include "core/gitx/gitx.h"
#include "testing/gitkit.h"

namespace corvane::gitx::testutil {

inline base::Context bg() { return base::Context::Background(); }

// On failure the test is marked failed but goes on with an empty Git.
inline Git MustFind() {
  auto g = Find();
  EXPECT_TRUE(g.has_value()) << "git is not on the search path";
  return g ? *g : Git{};
}

inline Repo MustOpen(const Git& g, const std::string& dir) {
  auto r = g.Open(base::Context::Background(), dir);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : Repo{};
}

}  // namespace corvane::gitx::testutil
