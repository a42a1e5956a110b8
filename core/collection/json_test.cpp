/*
 * Pins the JSON form of the records as outside readers see it. The first test compares exact text,
 * so a reordered row or renamed key fails it; the second sends a record out and back, then feeds
 * partial and wrong input.
 */
#include <gtest/gtest.h>

#include "core/collection/collection.h"
#include "core/collection/jsonform.h"

namespace corvane::collection {
namespace {

TEST(JSON, KeysNullsAndOmissions) {
  Request r;
  r.RelPath = "a/b.yaml";
  r.Type = "http";
  r.Name = "<b>";
  r.Headers.push_back({"X", "", false, ""});
  Example e;
  e.Name = "ok";
  e.Status = 200;
  r.Examples.push_back(e);
  EXPECT_EQ(ToJSON(r),
            R"({"relPath":"a/b.yaml","type":"http","name":"\u003cb\u003e","seq":0,"method":"","url":"",)"
            R"("params":[],"pathVars":[],"headers":[{"name":"X","value":"","disabled":false,"type":""}],)"
            R"("auth":null,"body":null,"scripts":null,"docs":"","graphql":null,"websocket":null,"grpc":null,)"
            R"("examples":[{"name":"ok","status":200,"headers":[],"body":"","bodyEncoding":""}]})");

  Auth a;
  a.Type = "jwt";
  a.JWT.emplace();
  // Absent and empty prefixes must stay distinct: null first, then "".
  EXPECT_NE(ToJSON(a).find(R"("headerPrefix":null)"), std::string::npos);
  a.JWT->HeaderPrefix = "";
  EXPECT_NE(ToJSON(a).find(R"("headerPrefix":"")"), std::string::npos);

  Environment env;
  env.FileName = "dev.yaml";
  env.Name = "Dev";
  // No color is set, so its key must be missing.
  EXPECT_EQ(ToJSON(env), R"({"fileName":"dev.yaml","name":"Dev","variables":[]})");
  Problem p{"x.yaml", "boom"};
  EXPECT_EQ(ToJSON(p, 2), "{\n  \"relPath\": \"x.yaml\",\n  \"error\": \"boom\"\n}");
}

TEST(JSON, RoundTripAndErrors) {
  Request r;
  r.RelPath = "r.yaml";
  r.Type = "graphql";
  r.Name = "Запрос";
  r.Seq = -3;
  r.Auth = Auth{};
  r.Auth->Type = "oauth2";
  r.Auth->OAuth2.emplace();
  r.Auth->OAuth2->PKCE = true;
  r.GRPC.emplace();
  r.GRPC->ProtoFiles = {"a.proto"};
  r.Examples.push_back({});
  // All omittable event fields are filled here, so the round trip proves they are written.
  r.Examples[0].Events.push_back({"in", "x", "tick", true, 5});
  r.Examples[0].Request.emplace();
  Request back;
  ASSERT_TRUE(FromJSON(ToJSON(r), back).has_value());
  EXPECT_EQ(back, r);

  Request partial;
  partial.Name = "kept";
  // Covers a whole float read as an integer, null, and an unknown key; the missing name must
  // survive.
  ASSERT_TRUE(FromJSON(R"({"url":"/x","seq":2.0,"auth":null,"unknown":[1]})", partial).has_value());
  EXPECT_EQ(partial.Name, "kept");
  EXPECT_EQ(partial.Seq, 2);

  Request bad;
  auto st = FromJSON(R"({"headers":[{"name":1}]})", bad);
  ASSERT_FALSE(st.has_value());
  // The error names the innermost key, not the path through "headers".
  EXPECT_EQ(st.error().message(), "поле \"name\": ожидается string, получено number");
  EXPECT_FALSE(FromJSON("{", bad).has_value());
}

}  // namespace
}  // namespace corvane::collection
