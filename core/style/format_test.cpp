/*
 * Checks how indentation settings are turned into a unit and how that unit is applied across a
 * whole request. The function sample() builds one request with every kind of part that can be
 * formatted, plus examples that must stay untouched. Tests keep a copy taken before the call and
 * compare against it, which shows both what changed and what did not. The return value of Format
 * is checked next to the data because callers learn from it whether anything was rewritten.
 */
#include <gtest/gtest.h>

#include "core/style/internal.h"
#include "core/style/style.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::style {
namespace {

using collection::Body;
using collection::Example;
using collection::Request;
using collection::Style;

TEST(Format, IndentOf) {
  EXPECT_EQ(IndentOf(nullptr), "");
  EXPECT_EQ(IndentOf(std::optional<Style>{}), "");
  // Widths above 8 are cut to 8, tabs override a width, and zero or negative widths switch
  // formatting off.
  EXPECT_EQ(IndentOf(std::optional<Style>(Style{.Indent = 12})), std::string(8, ' '));
  EXPECT_EQ(IndentOf(std::optional<Style>(Style{.Indent = 3})), "   ");
  EXPECT_EQ(IndentOf(std::optional<Style>(Style{.Indent = 4, .Tabs = true})), "\t");
  EXPECT_EQ(IndentOf(std::optional<Style>(Style{.Indent = 0})), "");
  EXPECT_EQ(IndentOf(std::optional<Style>(Style{.Indent = -2})), "");
}

TEST(Format, ContentType) {
  // The name is matched without regard to case, the first match wins over the later "text/xml",
  // and the value comes back in lower case.
  EXPECT_EQ(contentType({{.Name = "X"}, {.Name = "content-type", .Value = "Application/JSON"},
                         {.Name = "Content-Type", .Value = "text/xml"}}),
            "application/json");
  EXPECT_EQ(contentType({}), "");
}

Request sample() {
  Request r;
  r.Type = "http";
  // The closing newline is deliberate: it has to survive formatting.
  r.Body = Body{.Type = "json", .JSON = "{\"a\":1}\n"};
  r.GraphQL = collection::GraphQL{.Query = "{ q }", .Variables = "{\"v\":true}"};
  r.GRPC = collection::GRPC{.Method = "m", .Message = "{\"m\":[]}"};
  auto ex = [](std::string name, std::string ct, std::string body) {
    Example e{.Name = std::move(name), .Status = 200, .Body = std::move(body)};
    if (!ct.empty()) e.Headers.push_back({.Name = "Content-Type", .Value = std::move(ct)});
    return e;
  };
  // Later lines address these by index, so the order matters. Entries 0, 2, 3 and 4 get formatted;
  // 1, 5 and 6 do not.
  r.Examples = {
      ex("json", "application/json; charset=utf-8", "{\"x\":1}"),
      ex("text that looks like JSON", "text/plain", "{\"x\":1}"),
      ex("no type, JSON", "", " [1]"),
      ex("no type, XML", "", "<?xml version=\"1.0\"?><a><b>1</b></a>"),
      ex("xml type", "application/xml", "<a><b>1</b></a>"),
      ex("base64", "application/json", "eyJ4IjoxfQ=="),
      ex("stream", "application/json", "{\"x\":1}"),
  };
  // Both carry a JSON content type, so nothing but the encoding and the events keeps them from
  // being formatted.
  r.Examples[5].BodyEncoding = "base64";
  r.Examples[6].Events = {{.Kind = "message", .Data = "{}"}};
  // An example's own request is formatted by its body type, independently of the example's
  // response: here XML beside JSON.
  r.Examples[0].Request = collection::ExampleRequest{
      .Method = "POST", .Body = Body{.Type = "xml", .XML = "<q><r/></q>"}};
  return r;
}

TEST(Format, FormatsEveryPartAndOnlyChangedOnes) {
  Request r = sample();
  const Request before = r;
  ASSERT_TRUE(Format(&r, std::optional<Style>(Style{.Indent = 2})));
  EXPECT_EQ(r.Body->JSON, "{\n  \"a\": 1\n}\n");
  EXPECT_EQ(r.GraphQL->Variables, "{\n  \"v\": true\n}");
  // The query is not JSON and Format never touches it, while the variables next to it are
  // re-indented.
  EXPECT_EQ(r.GraphQL->Query, "{ q }");
  EXPECT_EQ(r.GRPC->Message, "{\n  \"m\": []\n}");
  EXPECT_EQ(r.Examples[0].Body, "{\n  \"x\": 1\n}");
  EXPECT_EQ(r.Examples[0].Request->Body->XML, "<q>\n  <r/>\n</q>");
  // It looks like JSON, but the declared text/plain rules out judging by first bytes.
  EXPECT_EQ(r.Examples[1].Body, before.Examples[1].Body);
  // The blank before "[1]" is gone, since surrounding whitespace is trimmed before formatting.
  EXPECT_EQ(r.Examples[2].Body, "[\n  1\n]");
  EXPECT_EQ(r.Examples[3].Body, "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\n</a>");
  EXPECT_EQ(r.Examples[4].Body, "<a>\n  <b>1</b>\n</a>");
  EXPECT_EQ(r.Examples[5], before.Examples[5]);
  EXPECT_EQ(r.Examples[6], before.Examples[6]);

  // Formatted already: true from the formatter, no change from Format.
  Request again = r;
  // A second run must report false, or a caller would see a change in a record that is already in
  // shape.
  EXPECT_FALSE(Format(&again, std::optional<Style>(Style{.Indent = 2})));
  EXPECT_EQ(again, r);
}

TEST(Format, OffOrMissing) {
  Request r = sample();
  const Request before = r;
  // A zero width, a missing style and a missing request all end before anything is touched.
  EXPECT_FALSE(Format(&r, std::optional<Style>(Style{.Indent = 0})));
  EXPECT_FALSE(Format(&r, nullptr));
  EXPECT_FALSE(Format(nullptr, std::optional<Style>(Style{.Indent = 2})));
  EXPECT_EQ(r, before);
}

TEST(Format, UnreadableBodiesStay) {
  Request r;
  // The placeholder never closes, so it is not hidden and the scanner meets "{" where a key must
  // start. The text must come back byte for byte.
  r.Body = Body{.Type = "json", .JSON = "{\"id\": {{id}"};
  r.Examples = {{.Name = "x", .Headers = {{.Name = "Content-Type", .Value = "application/json"}},
                 .Body = "not json"}};
  EXPECT_FALSE(Format(&r, std::optional<Style>(Style{.Tabs = true})));
  EXPECT_EQ(r.Body->JSON, "{\"id\": {{id}");
  EXPECT_EQ(r.Examples[0].Body, "not json");

  Request text;
  // The type decides, not the content: a "text" body holding valid JSON is left alone.
  text.Body = Body{.Type = "text", .Text = "{\"a\":1}"};
  EXPECT_FALSE(Format(&text, std::optional<Style>(Style{.Tabs = true})));
  EXPECT_FALSE(formatBody(std::nullopt, "\t").has_value());
}

}  // namespace
}  // namespace corvane::style
