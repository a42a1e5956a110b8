// Building requests from records: address, query, headers, auth and GraphQL bodies.

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/runner/runner.h"
#include "core/runner/testutil.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::runner {
namespace {

using testutil::Building;
using testutil::request;

TEST_F(Building, Rules) {
  // Covers several repairs at once: the method is trimmed and upper-cased, the missing scheme
  // becomes http, the empty pair in "&&" vanishes, and the broken escape %zz is kept as text, its
  // percent sign encoded to %25.
  auto r = request(" post ", "localhost:8080/users/:id?a=1&&b=2&q=%zz");
  r.PathVars = {{"id", "{{id}}"}};
  // Only "p" survives, as "p=" with its empty value; the second row is disabled and the third has
  // no name.
  r.Params = {{"p", ""}, {"off", "1", true}, {"", "x"}};
  r.Headers = {{"x-api-key", "h"}, {"authorization", "mine"}, {"User-Agent", ""}, {"x-multi", "1"}, {"X-Multi", "2"}};
  // "u:p" encodes to dTpw, and the result replaces the typed "authorization: mine" instead of
  // joining it.
  collection::Auth basic{.Type = "basic", .Basic = collection::BasicAuth{"u", "p"}};
  auto b = build(r, &basic);
  EXPECT_EQ(b.Method, "POST");
  EXPECT_EQ(b.URL, "http://localhost:8080/users/9007199254740993?a=1&b=2&q=%25zz&p=");
  EXPECT_EQ(b.Header.All().at("Authorization"), std::vector<std::string>{"Basic dTpw"});
  EXPECT_EQ(b.Header.Get("User-Agent"), UserAgent());
  EXPECT_EQ(b.Header.All().at("X-Multi"), (std::vector<std::string>{"1", "2"}));

  collection::Auth key{.Type = "apikey", .APIKey = collection::APIKeyAuth{"k", "{{host}}", "query"}};
  // The key replaces both "k" values with a single one, at the place of the first.
  r = request("", "http://h/?k=1&x=2&k=3");
  EXPECT_EQ(build(r, &key).URL, "http://h/?k=127.0.0.1&x=2");
  EXPECT_EQ(build(request("", "http://h/"), &key).URL, "http://h/?k=127.0.0.1");
  collection::Auth hdr{.Type = "apikey", .APIKey = collection::APIKeyAuth{"x-key", "v", ""}};
  EXPECT_EQ(build(request("", "http://h/"), &hdr).Header.Get("X-Key"), "v");
  collection::Auth bearer{.Type = "bearer", .Bearer = collection::BearerAuth{""}};
  EXPECT_EQ(build(request("", "http://h/"), &bearer).Header.Get("Authorization"), "Bearer ");
  // The type is set but the credentials are not, so no header may appear.
  collection::Auth bare{.Type = "basic"};
  EXPECT_FALSE(build(request("", "http://h/"), &bare).Header.Has("Authorization"));

  // Returns "(built)" on success, so an unexpected success shows up as a readable mismatch.
  auto fails = [&](collection::Request rq) {
    auto res = Build(ctx, rq, nullptr, scope);
    return res ? std::string("(built)") : res.error().message();
  };
  values["blank"] = "   ";
  EXPECT_EQ(fails(request("GET", " {{blank}} ")), "URL is not specified");
  EXPECT_EQ(fails(request("GET", "")), "URL is not specified");
  EXPECT_TRUE(fails(request("GET", "http://h:port/")).starts_with("invalid URL: ")) << fails(request("GET", "http://h:port/"));
  EXPECT_EQ(fails(request("GE T", "http://h/")), "invalid method \"GE T\"");
  auto rb = request("POST", "http://h/");
  // Body types are compared case-sensitively, so "JSON" is not "json".
  rb.Body = collection::Body{.Type = "JSON"};
  EXPECT_EQ(fails(rb), "unknown body type \"JSON\"");
  rb.Body = collection::Body{.Type = "binary", .File = "missing.bin"};
  EXPECT_TRUE(fails(rb).starts_with("body file: ")) << fails(rb);
  // The path error is passed on without the "body file: " prefix, unlike the read error above.
  rb.Body = collection::Body{.Type = "binary", .File = "../x.bin"};
  EXPECT_TRUE(fails(rb).starts_with("file \"../x.bin\" is outside")) << fails(rb);
  rb.Body = collection::Body{.Type = "multipart", .Multipart = {{"f", "nope.txt", false, "file"}}};
  EXPECT_TRUE(fails(rb).starts_with("file for field \"f\": ")) << fails(rb);
  auto inj = request("GET", "http://h/");
  // The line break arrives through a variable, so it is visible only after substitution.
  values["evil"] = "a\r\nX-Injected: 1";
  inj.Headers = {{"X-Val", "{{evil}}"}};
  EXPECT_EQ(fails(inj), "header \"X-Val\" contains a line break or NUL");
}

TEST_F(Building, GraphQLBodies) {
  auto r = request("", "http://h/graphql");
  r.Type = "graphql";
  // The id is 2^53 + 1, which a double cannot hold, and 1.50 has a trailing zero. Both survive
  // only if number literals are copied as text and never converted.
  r.GraphQL = collection::GraphQL{"{ user(id: $id) }", " {\"id\": {{id}}, \"f\": 1.50} ", "Op"};
  auto b = build(r);
  EXPECT_EQ(b.Method, "POST");
  EXPECT_EQ(b.Header.Get("Content-Type"), "application/json");
  EXPECT_EQ(*b.Body, R"({"query":"{ user(id: $id) }","variables":{"id":9007199254740993,"f":1.50},"operationName":"Op"})");
  r.Method = "PUT";
  // Blank variables and an empty operation name must leave out their members, not send them empty.
  r.GraphQL->Variables = "  ";
  r.GraphQL->OperationName = "";
  b = build(r);
  EXPECT_EQ(b.Method, "PUT");
  EXPECT_EQ(*b.Body, R"({"query":"{ user(id: $id) }"})");
  // Valid JSON, but an array, and the variables have to be an object.
  r.GraphQL->Variables = "[1]";
  EXPECT_TRUE(Build(ctx, r, nullptr, scope).error().message().starts_with(
      "GraphQL variables: a JSON object is expected: "));
  r.GraphQL->Query = "  ";
  EXPECT_EQ(Build(ctx, r, nullptr, scope).error().message(), "GraphQL: empty query");
}

}  // namespace
}  // namespace corvane::runner
