/*
 * Runs Spec::Check and Spec::Operation from end to end, on petstore descriptions loaded from the
 * test data and on small descriptions written inline. Each test loads a spec, stops if that
 * failed, builds a Response by hand and compares the complete list of problems as text. The order
 * of problems is part of what is compared. The texts are the English ones, which the base fixture
 * is used for.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/contract/testutil.h"

namespace corvane::contract {
namespace {

using testutil::Lines;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns null after a failed load and records the failure with EXPECT, since the ASSERT macros
// cannot be used in a function that returns a value. Callers must therefore assert the pointer
// before using it.
std::shared_ptr<const Spec> fixture(const std::string& name) {
  std::string dir = CONTRACT_TESTDATA;
  auto spec = Load(base::Context::Background(), dir + "/" + name, dir);
  EXPECT_TRUE(spec.has_value()) << (spec ? "" : spec.error().message());
  return spec ? *spec : nullptr;
}

// An empty type leaves the Content-Type header out altogether instead of sending an empty one.
Response jsonResponse(int status, std::string body, std::string type = "application/json") {
  Response r;
  r.Status = status;
  if (!type.empty()) r.Header["Content-Type"] = {type};
  r.Body = std::move(body);
  return r;
}

// "<null>" marks an absent list, meaning an operation matched and nothing was found. An empty list
// means no operation matched, and the two must not look alike in a comparison.
std::vector<std::string> problems(const Result& r) { return r.Problems ? Lines(*r.Problems) : std::vector<std::string>{"<null>"}; }

class CheckTest : public testutil::English {};

TEST_F(CheckTest, PetStore30) {
  auto spec = fixture("petstore-3.0.yaml");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->Version, "3.0");
  // The media type differs from the described one in letter case and carries a charset parameter;
  // neither may prevent the match.
  auto ok = jsonResponse(200, R"([{"id":1,"name":"Rex","tag":null,"born":"2020-02-29"}])", "Application/JSON; charset=UTF-8");
  // Header names are compared without regard to case, so this satisfies the required X-Rate-Limit.
  ok.Header["X-RATE-LIMIT"] = {"10"};
  // The method is given in lower case on purpose; match turns it into upper case before comparing.
  Result r = spec->Check("get", "http://petstore.swagger.io/v1/pets?limit=1", ok);
  EXPECT_EQ(r.Operation, "GET /pets");
  EXPECT_FALSE(r.Problems.has_value());
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(ToJSON(r), R"({"operation":"GET /pets","problems":null})");

  // Breaks several rules at once. The missing header is listed first because headers are looked at
  // before the body is parsed, and a problem there does not stop the body check.
  auto bad = jsonResponse(200, R"([{"id":"1","name":"","status":"lost","born":"2020-03-01","password":"x"},{"name":"a b"}])");
  r = spec->Check("GET", "/v1/pets", bad);
  EXPECT_THAT(problems(r),
              ElementsAre("required header X-Rate-Limit is missing", "$[0].born: value \"2020-03-01\" is not in the enum",
                          "$[0].id: expected integer, got string", "$[0].name: length 0 is below the minimum 1",
                          "$[0]: field password is write-only (writeOnly) and must not be in a response (warning)",
                          "$[0].status: value \"lost\" is not in the enum", "$[1]: required field id is missing"));
  // One of the problems is only a warning, but the others are enough to fail the result.
  EXPECT_TRUE(r.Failed());

  // 404 goes to 4XX, 500 to default, through a response reference.
  r = spec->Check("GET", "/pets/7", jsonResponse(404, R"({"code":404})"));
  // The path lacks the /v1 prefix and is found in the second pass of match, which ignores servers.
  EXPECT_EQ(r.Operation, "GET /pets/{petId}");
  EXPECT_THAT(problems(r), ElementsAre("$: required field message is missing"));
  r = spec->Check("POST", "/v1/pets", jsonResponse(500, R"({"code":"x","message":"m"})"));
  EXPECT_THAT(problems(r), ElementsAre("$.code: expected integer, got string"));
  // An empty body is not parsed, so it gives no complaint about invalid JSON.
  r = spec->Check("POST", "/v1/pets", jsonResponse(201, ""));
  EXPECT_FALSE(r.Problems.has_value());

  // Nothing matched: no operation and an empty list.
  r = spec->Check("GET", "/v2/pets/7", ok);
  // The second pass does not help here: "/v2/pets/7" has three segments and /pets/{petId} has two.
  EXPECT_EQ(ToJSON(r), R"({"operation":"","problems":[]})");
  EXPECT_EQ(spec->Operation("DELETE", "/pets"), "");
}

TEST_F(CheckTest, PetStore20) {
  auto spec = fixture("petstore-2.0.json");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->Version, "2.0");
  Result r = spec->Check("GET", "http://petstore.swagger.io/v1/pets", jsonResponse(200, R"([{"id":1,"name":"a","tag":null}])"));
  EXPECT_EQ(r.Operation, "GET /pets");
  EXPECT_FALSE(r.Problems.has_value());
  // A Swagger body without Content-Type is still read as JSON.
  r = spec->Check("GET", "/v1/pets/1", jsonResponse(200, R"({"id":1})", ""));
  EXPECT_THAT(problems(r), ElementsAre("$: required field name is missing"));
  // The type is refused through the produces list before the body is looked at, so there is no
  // JSON error beside this problem.
  r = spec->Check("GET", "/v1/pets", jsonResponse(200, "<pets/>", "application/xml"));
  EXPECT_THAT(problems(r), ElementsAre("Content-Type application/xml is not documented for status 200"));
  // The operation's own produces list allows XML, which is never parsed.
  r = spec->Check("GET", "/v1/pets/1", jsonResponse(200, "<pet/>", "application/xml"));
  EXPECT_FALSE(r.Problems.has_value());
  r = spec->Check("GET", "/v1/pets/1", jsonResponse(200, "{oops", "application/json"));
  // The size is asserted first, as the next line indexes the list. Only the start of the message
  // is compared, because the rest is the parser's own text.
  ASSERT_EQ(r.Problems->size(), 1u);
  EXPECT_TRUE((*r.Problems)[0].Message.starts_with("body is not JSON: ")) << (*r.Problems)[0].Message;
}

TEST_F(CheckTest, PetStore31) {
  auto spec = fixture("petstore-3.1.yaml");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->Version, "3.1");
  // Fixes the method and URL so that each case below differs only in status, body and type.
  auto check = [&](int status, const std::string& body, const std::string& type = "application/json") {
    return problems(spec->Check("GET", "https://api.example.com/v2/pets/9", jsonResponse(status, body, type)));
  };
  EXPECT_THAT(check(200, R"({"petType":"cat","name":null,"lives":3,"adopted":"2024-01-31T10:00:00Z"})"),
              ElementsAre("<null>"));
  EXPECT_THAT(check(200, R"({"petType":"cat","name":"Tom","lives":10,"weight":0})"),
              ElementsAre("$.weight: value 0 must be greater than 0", "$.lives: value 10 is above the maximum 9"));
  // Dog holds a reference with siblings, both apply in 3.1.
  EXPECT_THAT(check(200, R"({"petType":"dog","name":"012345678901234567890","bark":"woof"})"),
              ElementsAre("$.name: length 21 is above the maximum 20", "$.bark: value \"woof\" is not in the enum"));
  EXPECT_THAT(check(200, R"({"petType":"cow","name":"x"})"),
              ElementsAre("<null>"));  // no discriminator match: both variants fit, and oneOf with a discriminator is fine
  // The "+json" suffix is enough for the body to be parsed and validated.
  EXPECT_THAT(check(404, R"({"title":"gone"})", "application/problem+json"),
              ElementsAre("$: required field status is missing"));
  // Neither 500, a 5XX range nor a default entry is found for this operation.
  EXPECT_THAT(check(500, "{}"), ElementsAre("status 500 is not documented in the spec"));
  EXPECT_THAT(check(200, "{}", "text/plain"), ElementsAre("Content-Type text/plain is not documented for status 200"));
}

// Descriptions written inline for the edge cases of matching and the response part.
class CheckEdges : public CheckTest {
 protected:
  // Puts the paths object into a minimal 3.0 description. Text in extra goes in front of "paths"
  // as it is, so it must end with a comma.
  std::shared_ptr<const Spec> spec(const std::string& paths, const std::string& extra = "") {
    return testutil::LoadText(dir_, R"({"openapi":"3.0.0",)" + extra + R"("paths":)" + paths + "}");
  }
  testing::TempDir dir_;
};

TEST_F(CheckEdges, StatusKeys) {
  // Each path isolates one case: a lower-case range beside a default, a default alone, a single
  // exact status, no responses at all, and a response whose reference leads nowhere.
  auto s = spec(R"({
    "/a":{"get":{"responses":{"4xx":{"description":"x","content":{"application/json":{"schema":{"type":"string"}}}},"default":{"description":"d"}}}},
    "/b":{"get":{"responses":{"default":{"description":"d","content":{"*/*":{"schema":{"type":"integer"}}}}}}},
    "/c":{"get":{"responses":{"200":{"description":"ok"}}}},
    "/d":{"get":{}},
    "/e":{"get":{"responses":{"200":{"$ref":"#/nowhere"}}}}})");
  ASSERT_TRUE(s);
  // The range "4xx" must win over "default", which has no content and would have let the body
  // through.
  EXPECT_THAT(problems(s->Check("GET", "/a", jsonResponse(404, "1"))), ElementsAre("$: expected string, got number"));
  EXPECT_THAT(problems(s->Check("GET", "/b", jsonResponse(404, "\"x\"", "text/json"))),
              ElementsAre("$: expected integer, got string"));
  EXPECT_THAT(problems(s->Check("GET", "/c", jsonResponse(404, "1"))), ElementsAre("status 404 is not documented in the spec"));
  // A missing "responses" member behaves like an empty one and gives no error of its own.
  EXPECT_THAT(problems(s->Check("GET", "/d", jsonResponse(200, ""))), ElementsAre("status 200 is not documented in the spec"));
  EXPECT_THAT(problems(s->Check("GET", "/e", jsonResponse(200, ""))), ElementsAre("cannot resolve $ref #/nowhere"));
}

TEST_F(CheckEdges, ContentTypeAndBody) {
  auto s = spec(R"({
    "/j":{"get":{"responses":{"200":{"description":"x",
      "headers":{"X-Rate-Limit":{"required":true},"Content-Type":{"required":true},"X-Broken":{"$ref":"#/missing"}},
      "content":{"application/json":{"schema":{"type":"object","required":["id"]}},"application/*":{"schema":false}}}}}}})");
  ASSERT_TRUE(s);
  // Takes the response by value, so each case gets its own copy with the required header filled
  // in.
  auto with = [](Response r) {
    r.Header["x-rate-limit"] = {"1"};
    return r;
  };
  EXPECT_THAT(problems(s->Check("GET", "/j", jsonResponse(200, "{}"))),
              ElementsAre("required header X-Rate-Limit is missing", "$: required field id is missing"));
  EXPECT_THAT(problems(s->Check("GET", "/j", with(jsonResponse(200, "{}", "")))), ElementsAre("no Content-Type header"));
  // Without a body there is nothing to describe, so a missing Content-Type is accepted.
  EXPECT_THAT(problems(s->Check("GET", "/j", with(jsonResponse(200, "", "")))), ElementsAre("<null>"));
  EXPECT_THAT(problems(s->Check("GET", "/j", with(jsonResponse(200, "{}", "text/plain")))),
              ElementsAre("Content-Type text/plain is not documented for status 200"));
  // application/xml falls to application/*, whose schema is never applied to a non-JSON type.
  EXPECT_THAT(problems(s->Check("GET", "/j", with(jsonResponse(200, "<x/>", "application/xml")))), ElementsAre("<null>"));
  // A body of white space only is treated as empty and not as invalid JSON.
  EXPECT_THAT(problems(s->Check("GET", "/j", with(jsonResponse(200, " \n\t ")))), ElementsAre("<null>"));
  // The text is incomplete JSON; the Truncated flag alone keeps it from being reported.
  Response cut = with(jsonResponse(200, "{\"id\":"));
  cut.Truncated = true;
  EXPECT_THAT(problems(s->Check("GET", "/j", cut)), ElementsAre("<null>"));
  EXPECT_THAT(problems(s->Check("GET", "/j", with(jsonResponse(200, "{}", "application/problem+json")))),
              ElementsAre("$: value is not allowed by the schema"));
}

TEST_F(CheckEdges, Matching) {
  auto s = spec(R"({
    "/pets":{"get":{}},
    "/pets/{id}":{"get":{}},
    "/pets/mine":{"get":{}},
    "/Pets":{"get":{}},
    "/files/{name}":{"get":{}},
    "/files/{name}.json":{"get":{}},
    "/a/{x}":{"get":{}},
    "/{y}/b":{"get":{},"put":{}},
    "/café":{"get":{}}})",
                R"("servers":[{"url":"https://h.example/v1/"},{"url":"/v1"},{"url":"v1"}],)");
  ASSERT_TRUE(s);
  // All three server addresses reduce to "/v1": the host and the closing slash are dropped and a
  // leading slash is added. Duplicates are kept once.
  ASSERT_EQ(s->operations().front().prefixes.size(), 1u);
  // Request URL and the operation it should give, with an empty name where nothing matches. "/a/b"
  // fits two templates equally well, and the one first in byte order wins.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/v1/pets/7", "GET /pets/{id}"},
      {"/pets/7", "GET /pets/{id}"},
      {"/v2/pets/7", ""},
      {"/v1/pets/", "GET /pets"},
      {"https://x.example/v1/pets/mine?q=1#f", "GET /pets/mine"},
      {"/Pets", "GET /Pets"},
      {"/files/a.json", "GET /files/{name}.json"},
      {"/files/a", "GET /files/{name}"},
      {"/a/b", "GET /a/{x}"},
      {"/caf%C3%A9", "GET /café"},
      {"/bad\x01path", ""},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(s->Operation("get", url), want) << url;
  // The same path gives another operation here, because /a/{x} has no PUT.
  EXPECT_EQ(s->Operation("PUT", "/a/b"), "PUT /{y}/b");
}

TEST_F(CheckEdges, ProblemCap) {
  auto s = spec(R"({"/l":{"get":{"responses":{"200":{"description":"x","content":{"application/json":{"schema":
    {"type":"array","items":{"type":"object","properties":{"pw":{"writeOnly":true}}}}}}}}}}})");
  ASSERT_TRUE(s);
  std::string body = "[";
  // Each of the 120 elements yields one write-only warning, well over the cap.
  for (int i = 0; i < 120; ++i) body += std::string(i ? "," : "") + "{\"pw\":1}";
  body += "]";
  Result r = s->Check("GET", "/l", jsonResponse(200, body));
  // The 50 problems that were kept plus the closing line.
  ASSERT_EQ(r.Problems->size(), 51u);
  EXPECT_TRUE((*r.Problems)[49].Warning);
  EXPECT_EQ(r.Problems->back().String(), "only the first 50 problems are shown");
  EXPECT_FALSE(r.Problems->back().Warning);
  EXPECT_TRUE(r.Failed());  // only warnings were kept, yet the closing line fails the check

  // Below the cap there is no closing line, and a warning alone does not fail the check.
  Result few = s->Check("GET", "/l", jsonResponse(200, R"([{"pw":1}])"));
  EXPECT_FALSE(few.Failed());
  EXPECT_EQ(ToJSON(few),
            R"({"operation":"GET /l","problems":[{"path":"$[0]","message":"field pw is write-only (writeOnly) and must not be in a response","warning":true}]})");
}

// Patterns and prepared schemas are made on first use inside a const Spec, so the first checks of
// several threads compete to create them.
TEST_F(CheckEdges, ConcurrentChecksShareOneSpec) {
  auto s = spec(R"({"/p":{"get":{"responses":{"200":{"description":"x","content":{"application/json":{"schema":
    {"type":"object","patternProperties":{"^a[0-9]+$":{"type":"string","pattern":"^[a-z]+$"}}}}}}}}}})");
  ASSERT_TRUE(s);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while threads run; the rest is by
    // reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Every name is different, since i stays under 1000, and fits the name pattern. The
        // capital X breaks the value pattern, so each check must find exactly one problem.
        std::string body = "{\"a" + std::to_string(t * 1000 + i) + "\":\"X\"}";
        Result r = s->Check("GET", "/p", jsonResponse(200, body));
        if (!r.Problems || r.Problems->size() != 1) ++wrong;
      }
    });
  }
  // All threads must be finished before the count is read and before the captured locals go away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace corvane::contract
