/*
 * Runs the media type parser and the extension lookup on tables of inputs with exact expected
 * results. Accepted values are compared by type and by the complete parameter map, so an extra
 * parameter fails too, while refused ones are compared by message.
 */
#include "core/base/mediatype.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(HTTP, ParseMediaType) {
  struct Case {
    std::string in, type;
    std::map<std::string, std::string> params;
  } cases[] = {
      {"Application/JSON; charset=UTF-8", "application/json", {{"charset", "UTF-8"}}},
      {"  text/html  ", "text/html", {}},
      {"form-data; name=\"f\"; filename=\"C:\\dir\\a.txt\"", "form-data",
       {{"name", "f"}, {"filename", "C:\\dir\\a.txt"}}},  // unneeded backslashes kept
      {"text/plain; x=\"a\\\"b\"", "text/plain", {{"x", "a\"b"}}},
      {"text/plain;", "text/plain", {}},
      {"text/plain; A=1; a=1", "text/plain", {{"a", "1"}}},  // equal duplicates are fine
      {"attachment; filename*=UTF-8''%D1%91%20x.txt", "attachment", {{"filename", "ё x.txt"}}},
      {"message/external-body; url*0=\"ftp://\"; url*1*=a%2Fb", "message/external-body",
       {{"url", "ftp://a/b"}}},
  };
  for (const auto& c : cases) {
    auto mt = ParseMediaType(c.in);
    // ASSERT stops the test before the lines below would dereference a failed result.
    ASSERT_TRUE(mt) << c.in << ": " << mt.error().message();
    EXPECT_EQ(mt->type, c.type) << c.in;
    EXPECT_EQ(mt->params, c.params) << c.in;
  }
  // Each entry stops at a different check or reaches it differently. In "text plain" the space
  // ends the first token and no slash follows; in the open quote the value never ends, so the
  // whole parameter is invalid.
  std::pair<std::string, std::string> errors[] = {
      {"", "mime: no media type"},
      {"text/", "mime: expected token after slash"},
      {"text plain", "mime: expected slash after first token"},
      {"text/plain/x", "mime: unexpected content after media subtype"},
      {"text/plain; charset", "mime: invalid media parameter"},
      {"text/plain; x=\"open", "mime: invalid media parameter"},
      {"text/plain; a=1; a=2", "mime: duplicate parameter name"},
  };
  for (const auto& [in, message] : errors) {
    auto mt = ParseMediaType(in);
    ASSERT_FALSE(mt) << in;
    EXPECT_EQ(mt.error().message(), message) << in;
  }
}

TEST(HTTP, TypeByExtension) {
  EXPECT_EQ(TypeByExtension(".json"), "application/json");
  EXPECT_EQ(TypeByExtension(".PNG"), "image/png");
  EXPECT_EQ(TypeByExtension(".txt"), "text/plain; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".html"), "text/html; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".xml"), "text/xml; charset=utf-8");
  // At 11 characters this passes the length limit, so it tests the table lookup itself. The next
  // line shows that the dot is required.
  EXPECT_EQ(TypeByExtension(".unknownext"), "");
  EXPECT_EQ(TypeByExtension("json"), "");
  EXPECT_EQ(TypeByExtension(""), "");
}

}  // namespace
}  // namespace corvane::base
