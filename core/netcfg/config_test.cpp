// Settings in the context.

#include <gtest/gtest.h>

#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

// Checks that a context without settings still yields a non-null Config with the checked fields at
// their defaults, and that settings stored by WithConfig come back from From.
TEST(Settings, FromWithoutConfigIsEmpty) {
  auto cfg = From(base::Context::Background());
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->ProxyMode, "");
  EXPECT_TRUE(cfg->CACerts.empty());
  EXPECT_FALSE(cfg->InsecureTLS);
  EXPECT_FALSE(cfg->Trace);
  auto ctx = WithConfig(base::Context::Background(), Config{.ProxyMode = "none"});
  EXPECT_EQ(From(ctx)->ProxyMode, "none");
}

}  // namespace
}  // namespace corvane::netcfg
