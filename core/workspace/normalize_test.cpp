/*
 * Checks the normalisation rules through their public functions. Whole requests go through a table
 * of JSON pairs: the input is parsed, normalised in place and compared with the parsed expected
 * form. Auth, variables and style are checked by direct calls, since their results depend on a
 * level argument or on values that are easier to set in code. The cases share no state, so new
 * ones can be added in any order.
 */
#include "core/workspace/normalize.h"

#include <gtest/gtest.h>

#include "core/collection/jsonform.h"

namespace corvane::workspace {
namespace {

using collection::Auth;
using collection::Request;

// A parse error is recorded as a failure with the JSON text, but the test goes on with whatever
// was read into the request.
Request FromJSON(std::string_view json) {
  Request r;
  EXPECT_TRUE(collection::FromJSON(json, r)) << json;
  return r;
}

// Each case: a request as JSON and the JSON of its normalised form.
TEST(Normalize, CanonicalFormByType) {
  // The name is printed when a comparison fails, so it should tell the cases apart.
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  // Each case changes little beyond the rule it names. The typed pairs matter most: a body of type
  // "json" with no text stays, while an untyped body that is empty or has only a file goes. In the
  // path variable case, "id" is added from the URL, "postId" keeps its value and its disabled
  // flag, "gone" is dropped, and ":no" after the question mark is not taken as a variable.
  const Case cases[] = {
      {"type and method", R"({"method":"post"})", R"({"type":"http","method":"POST"})"},
      {"empty rows", R"({"type":"http","headers":[{"name":"","value":""},{"name":"","value":"v"},{"name":"X","disabled":true}]})",
       R"({"type":"http","headers":[{"name":"","value":"v"},{"name":"X","value":"","disabled":true}]})"},
      {"none body keeps text", R"({"type":"http","body":{"type":"none","json":"{}"}})",
       R"({"type":"http","body":{"type":"none","json":"{}"}})"},
      {"empty body removed", R"({"type":"http","body":{"type":""}})", R"({"type":"http"})"},
      {"untyped body with json", R"({"type":"http","body":{"json":"{}"}})", R"({"type":"http","body":{"type":"none","json":"{}"}})"},
      {"file alone is no content", R"({"type":"http","body":{"file":"a.bin"}})", R"({"type":"http"})"},
      {"empty json body stays", R"({"type":"http","body":{"type":"json"}})", R"({"type":"http","body":{"type":"json"}})"},
      {"empty form rows", R"({"type":"http","body":{"type":"form","form":[{"name":"","value":""},{"name":"a"}]}})",
       R"({"type":"http","body":{"type":"form","form":[{"name":"a","value":""}]}})"},
      {"graphql", R"({"type":"graphql","params":[{"name":"q","value":"1"}],"body":{"type":"json","json":"{}"},"graphql":{"query":"{a}"},"grpc":{"method":"x"}})",
       R"({"type":"graphql","params":[{"name":"q","value":"1"}],"graphql":{"query":"{a}"}})"},
      {"websocket", R"({"type":"websocket","params":[{"name":"q"}],"body":{"type":"text","text":"x"},"websocket":{"messages":[{"name":"m","body":"b"}]}})",
       R"({"type":"websocket","websocket":{"messages":[{"name":"m","body":"b"}]}})"},
      {"websocket without messages", R"({"type":"websocket","websocket":{"messages":[]}})", R"({"type":"websocket"})"},
      {"grpc", R"({"type":"grpc","url":"h/:id","params":[{"name":"q"}],"pathVars":[{"name":"id"}],"grpc":{"method":"a.B/C","metadata":[{"name":"","value":""},{"name":"k","value":"v"}]}})",
       R"({"type":"grpc","url":"h/:id","grpc":{"method":"a.B/C","metadata":[{"name":"k","value":"v"}]}})"},
      {"path vars follow the url", R"({"type":"http","url":"/users/:id/posts/:postId?x=/:no","pathVars":[{"name":"postId","value":"7","disabled":true},{"name":"gone","value":"1"}]})",
       R"({"type":"http","url":"/users/:id/posts/:postId?x=/:no","pathVars":[{"name":"id","value":""},{"name":"postId","value":"7","disabled":true}]})"},
      {"no path vars left", R"({"type":"http","url":"/x","pathVars":[{"name":"id"}]})", R"({"type":"http","url":"/x"})"},
      {"inherit auth dropped", R"({"type":"http","auth":{"type":"inherit","basic":{"username":"u"}}})", R"({"type":"http"})"},
      {"other auth blocks dropped", R"({"type":"http","auth":{"type":"basic","basic":{"username":"u"},"bearer":{"token":"t"}}})",
       R"({"type":"http","auth":{"type":"basic","basic":{"username":"u","password":""}}})"},
      {"none auth stays", R"({"type":"http","auth":{"type":"none"}})", R"({"type":"http","auth":{"type":"none"}})"},
      {"blank scripts", R"({"type":"http","scripts":{"pre":"  \n","post":"\t"}})", R"({"type":"http"})"},
  };
  for (const Case& c : cases) {
    Request got = FromJSON(c.in);
    Normalize(got);
    Request want = FromJSON(c.want);
    // Both sides are written by the same serialiser, so the layout and key order of the literals
    // above do not matter, only the parsed content.
    EXPECT_EQ(collection::ToJSON(got), collection::ToJSON(want)) << c.name;
  }
}

TEST(Normalize, AuthByLevel) {
  // The same two words are tried at both levels: "inherit" vanishes on a request and stays on the
  // collection, "none" the other way round. An empty type gives none, just like an absent block.
  Auth inherit, none, odd;
  inherit.Type = "inherit";
  none.Type = "none";
  EXPECT_FALSE(normAuth(inherit, AuthLevel::Request));
  EXPECT_EQ(normAuth(none, AuthLevel::Request)->Type, "none");
  EXPECT_FALSE(normAuth(none, AuthLevel::Collection));
  EXPECT_EQ(normAuth(inherit, AuthLevel::Collection)->Type, "inherit");
  EXPECT_FALSE(normAuth(Auth{}, AuthLevel::Collection));
  EXPECT_FALSE(normAuth(std::nullopt, AuthLevel::Request));
  odd.Type = "Basic";
  odd.Basic.emplace();
  EXPECT_FALSE(normAuth(odd, AuthLevel::Request)->Basic);  // exact, lower-case words only
}

TEST(Normalize, VariablesAndStyle) {
  // The name " a " is trimmed to "a" and the entry named by two spaces is dropped, while the value
  // " v " keeps its spaces.
  auto vars = cleanVars({{" a ", "1", true}, {"  ", "x", false}, {"b", " v ", false}});
  EXPECT_EQ(vars, (std::vector<collection::Variable>{{"a", "1", true}, {"b", " v ", false}}));

  collection::Style s;
  // Above the upper bound of 8, so it comes back as 8.
  s.Indent = 12;
  // The capital letter makes this an unknown word, so it is cleared rather than corrected.
  s.RequestNames = "Title";
  s.Language = " RU ";
  s.FileNames = "slug";
  s.Docs = "  ";
  auto n = NormStyle(s);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->Indent, 8);
  EXPECT_EQ(n->RequestNames, "");
  EXPECT_EQ(n->Language, "ru");
  EXPECT_EQ(n->FileNames, "slug");
  EXPECT_EQ(n->Docs, "");
  collection::Style empty;
  // The indent is raised to 0 and the unknown example word is cleared. What remains equals a
  // default style, so the result is none.
  empty.Indent = -3;
  empty.ExampleNames = "names";
  EXPECT_FALSE(NormStyle(empty));
  EXPECT_FALSE(NormStyle(std::nullopt));
}

}  // namespace
}  // namespace corvane::workspace
