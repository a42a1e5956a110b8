/*
 * Lets a test run a script in one call and look at its effects. Fixture owns the variables and the
 * request that Run changes in place, so what one Pre or Post call leaves there is seen by the next
 * call on the same fixture. ExpectClean turns the errors and failed tests of a Result into test
 * failures.
 */
#pragma once
// Shared set-up of the script tests: a typical request, response and run information.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/script/script.h"

namespace corvane::script::testutil {

// A throwing equality check the test scripts use, so failures name both sides.
inline constexpr std::string_view kEq =
    "function eq(a, b) { if (a !== b) throw new Error(JSON.stringify(a) + ' !== ' + JSON.stringify(b)); }\n";

struct Fixture {
  Vars vars = NewVars();
  Request request{"GET",
                  "http://api.example.test/users/1",
                  {{"Content-Type", "application/json", false}, {"X-Off", "1", true}},
                  R"({"name":"Ann"})"};
  // The two trace headers differ only in case and stay separate entries.
  Response response{200,
                    "OK",
                    {{"Content-Type", "application/json; charset=utf-8", false},
                     {"X-Trace", "a", false},
                     {"x-trace", "b", false}},
                    R"({"items":[{"id":7},{"id":8}],"ok":true})",
                    12.5,
                    41};
  Info info{"test", "dev", "Get user", "users/get.yaml", 2, 3};

  Result Pre(std::string_view code, std::chrono::milliseconds timeout = std::chrono::seconds(5),
             const base::Context& ctx = base::Context::Background()) {
    // Works on a copy, so a later Post still sends the event name "test".
    Info i = info;
    i.EventName = "prerequest";
    return script::Run(ctx, "request pre-request", code, vars, request, nullptr, i, timeout);
  }
  Result Post(std::string_view code, std::chrono::milliseconds timeout = std::chrono::seconds(5),
              const base::Context& ctx = base::Context::Background()) {
    return script::Run(ctx, "request post-response", code, vars, request, &response, info, timeout);
  }
};

// Every recorded test passed and nothing failed.
inline void ExpectClean(const Result& r) {
  // ADD_FAILURE does not end the function, so all problems of a run are listed together.
  for (const auto& e : r.Errors) ADD_FAILURE() << "error: " << e;
  for (const auto& t : r.Tests) {
    if (!t.Passed) ADD_FAILURE() << "test " << t.Name << ": " << t.Error;
  }
}

}  // namespace corvane::script::testutil
