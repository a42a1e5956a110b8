/*
 * Runs one small pre-request script from end to end and reads the test and the console line it
 * recorded back from the Result.
 */
#include "core/script/script.h"

#include <gtest/gtest.h>

namespace corvane::script {
namespace {

TEST(Run, Smoke) {
  Vars v = NewVars();
  Request r{"GET", "http://x", {}, ""};
  Info info;
  Result res = script::Run(base::Context::Background(), "request pre-request",
                   "pm.test('a', function(){ pm.expect(1).to.equal(1); }); console.log('hi', 1);", v, r,
                   nullptr, info, std::chrono::seconds(5));
  for (auto& e : res.Errors) ADD_FAILURE() << e;
  ASSERT_EQ(res.Tests.size(), 1u);
  EXPECT_TRUE(res.Tests[0].Passed);
  ASSERT_EQ(res.Logs.size(), 1u);
  // The console joins its arguments with a space.
  EXPECT_EQ(res.Logs[0].Text, "hi 1");
}

}  // namespace
}  // namespace corvane::script
